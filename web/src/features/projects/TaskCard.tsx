// One task on the board: its title, then where it is written and its chips.
// The card is dragged by the pointer and takes drops of other cards.
import { useDraggable, useDroppable } from '@dnd-kit/core';
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { baseName, stripNoteExt } from '../../models/tree/treeModel';
import { issueKey } from './issues';
import { menuPoint, type IssueViewProps } from './TaskRow';
import {
  ClaimChip,
  DoneByChip,
  DueDate,
  IssueTitle,
  PreviewButton,
  PriorityIcon,
  StampChip,
  SubtaskCount,
  Tags,
} from './taskWidgets';

// The note's name, except for the usual task files of a project.
export function cardNoteName(rel: string): string | null {
  const name = stripNoteExt(baseName(rel));
  return name === 'Tasks' || name === 'Backlog' ? null : name;
}

// Apart from the card's drag and drop, whose hooks redraw the card whenever
// a target comes or goes.
export const CardBody = memo(function CardBody({
  issue,
  stale,
  overdue,
  progress,
  actions,
  hot = false,
}: Omit<IssueViewProps, 'cursor'> & {
  /** The pointer or the focus has been on the card: its hover-only parts are drawn. */
  hot?: boolean;
}) {
  const note = cardNoteName(issue.rel);
  return (
    <>
      <div className="flex items-start gap-1">
        <button
          type="button"
          className="line-clamp-4 min-w-0 flex-1 text-left text-[13px] leading-[18px] break-words outline-none focus-visible:underline"
          data-testid="issue-open"
          onClick={(ev) => {
            ev.stopPropagation();
            actions.open(issue);
          }}
        >
          <IssueTitle issue={issue} />
        </button>
        <PreviewButton
          icon={hot}
          onPreview={() => actions.preview(issue)}
          className="-mt-0.5 -mr-1 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 focus:opacity-100"
        />
      </div>
      <div className="mt-1.5 flex min-h-[18px] flex-wrap items-center gap-x-1 gap-y-1">
        {note && (
          <span className="max-w-[140px] truncate text-[11px] text-faint" title={issue.rel} data-testid="issue-note">
            {note}
          </span>
        )}
        {/* A chip with nothing to show is not even mounted: a board draws dozens of cards at once. */}
        {progress && progress.total > 0 && <SubtaskCount progress={progress} />}
        {!!issue.agent && <ClaimChip issue={issue} stale={stale} onRelease={() => actions.release(issue)} />}
        {!!issue.doneBy && <DoneByChip issue={issue} onShow={() => actions.changes(issue)} />}
        {issue.tags.length > 0 && <Tags tags={issue.tags.slice(0, 2)} />}
        {!!issue.due && <DueDate issue={issue} overdue={overdue} />}
        <StampChip issue={issue} />
        {issue.priority && (
          <>
            <span className="flex-1" />
            <PriorityIcon priority={issue.priority} />
          </>
        )}
      </div>
    </>
  );
});

interface CardProps extends IssueViewProps {
  dragging: boolean;
  /** Another card is dragged over this one. */
  over: boolean;
  /** A press on some card of the board may become a drag: the drag hooks are mounted. */
  armed: boolean;
  /** The press on this card that armed the board, to be handed to the drag's sensor. */
  press: React.PointerEvent<HTMLElement> | null;
  onPress(key: string, ev: React.PointerEvent<HTMLElement>): void;
  measure(el: HTMLElement | null): () => void;
  /** Where the card sits in its column's list, which it fills across. */
  top: number;
}

// The card's part in a drag. Mounted only from a press on a card of the
// board until the drag is over: a board draws dozens of cards at once, and
// these hooks cost each card its share of the first frame.
function CardDrag({
  id,
  issue,
  node,
  link,
  press,
}: {
  id: string;
  issue: IssueViewProps['issue'];
  node: React.RefObject<HTMLElement | null>;
  link: React.RefObject<((el: HTMLElement | null) => void) | null>;
  press: React.PointerEvent<HTMLElement> | null;
}) {
  const drag = useDraggable({ id, data: { issue } });
  const drop = useDroppable({ id, data: { issue } });
  const { setNodeRef: setDragNode } = drag;
  const { setNodeRef: setDropNode } = drop;
  const start = drag.listeners?.onPointerDown as ((ev: React.PointerEvent<HTMLElement>) => void) | undefined;
  useLayoutEffect(() => {
    const attach = (el: HTMLElement | null) => {
      setDragNode(el);
      setDropNode(el);
    };
    // A card mounted along with this gets its element after this runs.
    link.current = attach;
    attach(node.current);
    return () => {
      link.current = null;
      attach(null);
    };
  }, [node, link, setDragNode, setDropNode]);
  // The press that armed the board, given to the sensor as if it had just
  // come: the pointer has not moved since, so the drag starts where it was.
  useLayoutEffect(() => {
    if (press) start?.(press);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one press, handed over once
  }, [press]);
  return null;
}

export const TaskCard = memo(function TaskCard({
  issue,
  cursor,
  stale,
  overdue,
  progress,
  actions,
  dragging,
  over,
  armed,
  press,
  onPress,
  measure,
  top,
}: CardProps) {
  const key = issueKey(issue);
  const node = useRef<HTMLElement | null>(null);
  const link = useRef<((el: HTMLElement | null) => void) | null>(null);
  // Drawn before the frame that shows the hover or the focus.
  const [hot, setHot] = useState(false);
  const warm = () => {
    if (!hot) flushSync(() => setHot(true));
  };
  return (
    <div
      ref={(el) => {
        node.current = el;
        link.current?.(el);
        if (!el) return;
        return measure(el);
      }}
      onPointerEnter={warm}
      onFocus={() => setHot(true)}
      onPointerDown={(ev) => {
        // What the drag's sensor takes: the main button of the primary pointer.
        if (ev.isPrimary && ev.button === 0) onPress(key, ev);
      }}
      // Moved by the pointer only: the keys have their own way (the menu).
      role="listitem"
      style={{ top }}
      className={`issue-card group absolute inset-x-0 cursor-default rounded-lg border border-line bg-bg px-2.5 py-2 shadow-[0_1px_2px_rgb(0_0_0/0.04)] transition-[box-shadow,opacity] hover:border-muted/40 ${
        cursor ? 'issue-cursor' : ''
      } ${over && !dragging ? 'ring-1 ring-ink/40' : ''} ${dragging ? 'opacity-40' : stale ? 'opacity-60' : ''}`}
      data-testid="issue-card"
      data-issue-key={key}
      data-status={issue.status}
      data-stale={stale ? 'true' : undefined}
      onClick={() => actions.open(issue)}
      onContextMenu={(ev) => {
        ev.preventDefault();
        const p = menuPoint(ev);
        actions.menu(issue, p.x, p.y);
      }}
    >
      {armed && <CardDrag id={key} issue={issue} node={node} link={link} press={press} />}
      <CardBody issue={issue} stale={stale} overdue={overdue} progress={progress} actions={actions} hot={hot} />
    </div>
  );
});
