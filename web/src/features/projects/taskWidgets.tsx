// The small pieces rows and cards share: status and priority icons, the
// title, chips for stamps, claims, the finishing agent and subtasks. Every
// text from a note or an agent is a React child.
import { IconAlertSquareRoundedFilled, IconCircle, IconCircleCheckFilled, IconNotes } from '@tabler/icons-react';
import { __iconNode as antennaBars2 } from '@tabler/icons-react/icons/IconAntennaBars2';
import { __iconNode as antennaBars3 } from '@tabler/icons-react/icons/IconAntennaBars3';
import { __iconNode as antennaBars4 } from '@tabler/icons-react/icons/IconAntennaBars4';
import { __iconNode as check } from '@tabler/icons-react/icons/IconCheck';
import { __iconNode as circleHalf2 } from '@tabler/icons-react/icons/IconCircleHalf2';
import { __iconNode as circleX } from '@tabler/icons-react/icons/IconCircleX';
import { __iconNode as clock } from '@tabler/icons-react/icons/IconClock';
import { __iconNode as sidebarRightExpand } from '@tabler/icons-react/icons/IconLayoutSidebarRightExpand';
import { __iconNode as subtask } from '@tabler/icons-react/icons/IconSubtask';
import { __iconNode as x } from '@tabler/icons-react/icons/IconX';
import { flatIcon } from '../../components/flatIcon';
import { memo } from 'react';
import { Tooltip } from '../../components/Tooltip';
import { useT, type TextKey } from '../../texts';
import { AgentBadge } from '../agents/AgentBadge';
import { monthDay, type Issue, type IssueStatus, type Priority } from './issues';
import { titleParts } from './titleParts';

// Every card and row shows some of these.
const IconAntennaBars2 = flatIcon('antenna-bars-2', antennaBars2);
const IconAntennaBars3 = flatIcon('antenna-bars-3', antennaBars3);
const IconAntennaBars4 = flatIcon('antenna-bars-4', antennaBars4);
const IconCheck = flatIcon('check', check);
const IconCircleHalf2 = flatIcon('circle-half-2', circleHalf2);
const IconCircleX = flatIcon('circle-x', circleX);
const IconClock = flatIcon('clock', clock);
const IconLayoutSidebarRightExpand = flatIcon('layout-sidebar-right-expand', sidebarRightExpand);
const IconSubtask = flatIcon('subtask', subtask);
const IconX = flatIcon('x', x);

export const STATUS_LABEL: Record<IssueStatus, TextKey> = {
  todo: 'projects.status.todo',
  doing: 'projects.status.doing',
  done: 'projects.status.done',
  canceled: 'projects.status.canceled',
};

export const PRIORITY_LABEL: Record<Priority, TextKey> = {
  urgent: 'projects.priority.urgent',
  high: 'projects.priority.high',
  medium: 'projects.priority.medium',
  low: 'projects.priority.low',
};

export function StatusIcon({ status, size = 15 }: { status: IssueStatus; size?: number }) {
  if (status === 'done') return <IconCircleCheckFilled size={size} className="text-success" aria-hidden />;
  if (status === 'doing') return <IconCircleHalf2 size={size} stroke={2} className="text-accent" aria-hidden />;
  if (status === 'canceled') return <IconCircleX size={size} stroke={1.8} className="text-faint" aria-hidden />;
  return <IconCircle size={size} stroke={1.8} className="text-muted" aria-hidden />;
}

function priorityIcon(priority: Priority) {
  if (priority === 'urgent') return IconAlertSquareRoundedFilled;
  return priority === 'high' ? IconAntennaBars4 : priority === 'medium' ? IconAntennaBars3 : IconAntennaBars2;
}

const priorityColour = (priority: Priority) =>
  priority === 'urgent' || priority === 'high' ? 'text-ink' : 'text-faint';

export function PriorityGlyph({ priority, size = 14 }: { priority: Priority; size?: number }) {
  const Icon = priorityIcon(priority);
  return <Icon size={size} stroke={2} className={priorityColour(priority)} aria-hidden />;
}

// The glyph is itself the labelled image: one element fewer on every card.
export function PriorityIcon({ priority, size = 14 }: { priority: Priority; size?: number }) {
  const t = useT();
  const Icon = priorityIcon(priority);
  return (
    <Tooltip label={t(PRIORITY_LABEL[priority])}>
      <Icon
        size={size}
        stroke={2}
        role="img"
        className={`shrink-0 ${priorityColour(priority)}`}
        data-testid="issue-priority"
        data-priority={priority}
      />
    </Tooltip>
  );
}

// Links in the accent colour while the task is open; done and canceled
// titles faint, canceled ones struck through.
export const IssueTitle = memo(function IssueTitle({ issue, className = '' }: { issue: Issue; className?: string }) {
  const closed = issue.status === 'done' || issue.status === 'canceled';
  return (
    <span
      className={`${closed ? 'text-faint' : 'text-ink'} ${issue.status === 'canceled' ? 'line-through' : ''} ${className}`}
      data-testid="issue-title"
    >
      {titleParts(issue.title).map((p, i) =>
        p.kind === 'link' ? (
          <span key={i} className={closed ? '' : 'text-accent'} data-part="link">
            {p.text}
          </span>
        ) : (
          p.text
        ),
      )}
    </span>
  );
});

const chip = 'inline-flex h-[18px] shrink-0 items-center gap-1 rounded px-1 text-[11px] leading-none tabular-nums';

export function DueDate({ issue, overdue }: { issue: Issue; overdue: boolean }) {
  if (!issue.due) return null;
  return (
    <span
      className={`${chip} ${overdue ? 'font-semibold text-ink' : 'text-muted'}`}
      data-testid="issue-due"
      data-overdue={overdue ? 'true' : undefined}
      title={issue.due}
    >
      {monthDay(issue.due)}
    </span>
  );
}

export function StampChip({ issue }: { issue: Issue }) {
  const t = useT();
  const closed = issue.status === 'done' || issue.status === 'canceled' ? issue.closed : null;
  if (!issue.created && !closed) return null;
  const date = closed ?? issue.created ?? '';
  const time = (s: string) => s.replace('T', ' ');
  const lines: string[] = [];
  if (issue.created) lines.push(t('projects.stampCreated', { time: time(issue.created) }));
  if (closed)
    lines.push(t(issue.status === 'done' ? 'projects.stampDone' : 'projects.stampCanceled', { time: time(closed) }));
  const Icon = issue.status === 'done' ? IconCheck : issue.status === 'canceled' ? IconX : IconClock;
  return (
    <Tooltip label={lines.join('\n')}>
      <span className={`${chip} text-faint`} data-testid="issue-stamp">
        <Icon size={11} stroke={2} aria-hidden />
        {monthDay(date)}
      </span>
    </Tooltip>
  );
}

export function SubtaskCount({ progress }: { progress: { done: number; total: number } | undefined }) {
  const t = useT();
  if (!progress || progress.total === 0) return null;
  return (
    <Tooltip label={t('projects.subtasks', progress)}>
      <span className={`${chip} text-muted`} data-testid="issue-subtasks">
        <IconSubtask size={11} stroke={2} aria-hidden />
        {progress.done}/{progress.total}
      </span>
    </Tooltip>
  );
}

export function NotesCount({ notes }: { notes: string[] }) {
  const t = useT();
  if (notes.length === 0) return null;
  return (
    <Tooltip label={notes.join('\n')}>
      <span
        className={`${chip} text-muted`}
        aria-label={t('projects.notes', { count: notes.length })}
        data-testid="issue-notes"
      >
        <IconNotes size={11} stroke={2} aria-hidden />
        {notes.length}
      </span>
    </Tooltip>
  );
}

export function ClaimChip({ issue, stale, onRelease }: { issue: Issue; stale: boolean; onRelease(): void }) {
  const t = useT();
  if (!issue.agent) return null;
  const name = issue.agent;
  if (stale) {
    return (
      <Tooltip label={t('projects.claimStaleHint', { name })}>
        <button
          type="button"
          className={`${chip} press border border-dashed border-muted/60 text-muted hover:bg-hover hover:text-ink`}
          data-testid="issue-claim"
          data-stale="true"
          onClick={(ev) => {
            ev.stopPropagation();
            onRelease();
          }}
        >
          <AgentBadge name={name} size={11} className="opacity-50" />
          {t('projects.claimStale')}
        </button>
      </Tooltip>
    );
  }
  return (
    <Tooltip label={t('projects.agentWorking', { name })}>
      <span className={`${chip} max-w-[140px] text-muted`} data-testid="issue-claim">
        <AgentBadge name={name} size={11} />
        <span className="truncate">{name}</span>
      </span>
    </Tooltip>
  );
}

export function DoneByChip({ issue, onShow }: { issue: Issue; onShow(): void }) {
  const t = useT();
  if (!issue.doneBy) return null;
  const name = issue.doneBy;
  return (
    <Tooltip label={t('projects.finishedBy', { name })}>
      <button
        type="button"
        className={`${chip} press max-w-[140px] text-muted hover:bg-hover hover:text-ink`}
        data-testid="issue-done-by"
        onClick={(ev) => {
          ev.stopPropagation();
          onShow();
        }}
      >
        <AgentBadge name={name} size={11} />
        <span className="truncate">{name}</span>
      </button>
    </Tooltip>
  );
}

export function Tags({ tags }: { tags: string[] }) {
  if (tags.length === 0) return null;
  return (
    <>
      {tags.map((tag) => (
        <span key={tag} className={`${chip} max-w-[120px] truncate text-muted`} data-testid="issue-tag">
          #{tag}
        </span>
      ))}
    </>
  );
}

// `icon` false leaves the button empty: a button shown only under the
// pointer or the focus draws its icon from then on.
export function PreviewButton({
  onPreview,
  className = '',
  icon = true,
}: {
  onPreview(): void;
  className?: string;
  icon?: boolean;
}) {
  const t = useT();
  return (
    <Tooltip label={t('projects.peek')}>
      <button
        type="button"
        className={`press inline-flex size-6 shrink-0 items-center justify-center rounded-md text-muted hover:bg-active hover:text-ink ${className}`}
        data-testid="issue-preview"
        onClick={(ev) => {
          ev.stopPropagation();
          onPreview();
        }}
      >
        {icon && <IconLayoutSidebarRightExpand size={14} stroke={1.8} aria-hidden />}
      </button>
    </Tooltip>
  );
}
