// One task of the list: status button, title, and its chips in one line.
import { memo } from 'react';
import { Tooltip } from '../../components/Tooltip';
import { useT } from '../../texts';
import { issueKey, type Issue } from './issues';
import {
  ClaimChip,
  DoneByChip,
  DueDate,
  IssueTitle,
  NotesCount,
  PreviewButton,
  PriorityIcon,
  StampChip,
  STATUS_LABEL,
  StatusIcon,
  SubtaskCount,
  Tags,
} from './taskWidgets';

export const ROW_HEIGHT = 32;
export const DEPTH_INDENT = 20;

export interface IssueActions {
  open(issue: Issue): void;
  cycle(issue: Issue): void;
  menu(issue: Issue, x: number, y: number): void;
  preview(issue: Issue): void;
  release(issue: Issue): void;
  changes(issue: Issue): void;
}

// A context menu asked for from the keyboard opens below the element.
export function menuPoint(ev: React.MouseEvent<HTMLElement>): { x: number; y: number } {
  if (ev.clientX !== 0 || ev.clientY !== 0) return { x: ev.clientX, y: ev.clientY };
  const box = ev.currentTarget.getBoundingClientRect();
  return { x: box.left, y: box.bottom + 4 };
}

export interface IssueViewProps {
  issue: Issue;
  cursor: boolean;
  stale: boolean;
  overdue: boolean;
  progress: { done: number; total: number } | undefined;
  actions: IssueActions;
}

export function StatusButton({ issue, actions, size = 15 }: { issue: Issue; actions: IssueActions; size?: number }) {
  const t = useT();
  return (
    <Tooltip label={t('projects.setStatus', { status: t(STATUS_LABEL[issue.status]) })}>
      <button
        type="button"
        className="press inline-flex size-6 shrink-0 items-center justify-center rounded-md hover:bg-active"
        data-testid="issue-status"
        data-status={issue.status}
        onClick={(ev) => {
          ev.stopPropagation();
          actions.cycle(issue);
        }}
        onContextMenu={(ev) => {
          ev.preventDefault();
          ev.stopPropagation();
          const p = menuPoint(ev);
          actions.menu(issue, p.x, p.y);
        }}
      >
        <StatusIcon status={issue.status} size={size} />
      </button>
    </Tooltip>
  );
}

export const TaskRow = memo(function TaskRow({ issue, cursor, stale, overdue, progress, actions }: IssueViewProps) {
  return (
    <div
      className={`issue-row group flex items-center gap-1.5 rounded-md pr-1.5 text-[13px] hover:bg-hover ${cursor ? 'issue-cursor' : ''} ${stale ? 'opacity-60' : ''}`}
      style={{ height: ROW_HEIGHT, paddingLeft: 4 + issue.depth * DEPTH_INDENT }}
      data-testid="issue-row"
      data-issue-key={issueKey(issue)}
      data-status={issue.status}
      data-stale={stale ? 'true' : undefined}
      onContextMenu={(ev) => {
        ev.preventDefault();
        const p = menuPoint(ev);
        actions.menu(issue, p.x, p.y);
      }}
    >
      <StatusButton issue={issue} actions={actions} />
      <button
        type="button"
        className="min-w-0 flex-1 truncate text-left outline-none focus-visible:underline"
        data-testid="issue-open"
        onClick={() => actions.open(issue)}
      >
        <IssueTitle issue={issue} />
      </button>
      {/* A chip with nothing to show is not even mounted: a list draws dozens of rows at once. */}
      {issue.notes.length > 0 && <NotesCount notes={issue.notes} />}
      {progress && progress.total > 0 && <SubtaskCount progress={progress} />}
      {!!issue.agent && <ClaimChip issue={issue} stale={stale} onRelease={() => actions.release(issue)} />}
      {!!issue.doneBy && <DoneByChip issue={issue} onShow={() => actions.changes(issue)} />}
      {issue.tags.length > 0 && <Tags tags={issue.tags} />}
      {!!issue.due && <DueDate issue={issue} overdue={overdue} />}
      <StampChip issue={issue} />
      {issue.priority && <PriorityIcon priority={issue.priority} />}
      <PreviewButton
        onPreview={() => actions.preview(issue)}
        className="opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 focus:opacity-100"
      />
    </div>
  );
});
