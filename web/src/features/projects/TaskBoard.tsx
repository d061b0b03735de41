// Board mode: one column per status. Cards move between columns (a status
// change) and within one (a move in the note) by dragging. Each column
// renders only the cards near its visible part.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { IconPlus } from '@tabler/icons-react';
import { memo, useCallback, useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { IconButton } from '../../components/Button';
import { useT } from '../../texts';
import { AddTaskField } from './AddTaskField';
import { dropOutcome, type DropTarget } from './dropRules';
import { moveIssue, setStatus } from './edits';
import { issueKey, isOverdue, STATUSES, type Columns, type Issue, type IssueStatus } from './issues';
import { CardBody, TaskCard } from './TaskCard';
import type { IssueActions } from './TaskRow';
import { STATUS_LABEL, StatusIcon } from './taskWidgets';
import {
  OVERSCAN_PX,
  offsetsOf,
  scrollToShow,
  useMeasuredHeights,
  usePainted,
  useScrollWindow,
  visibleRange,
} from './virtual';

const CARD_GAP = 6;
const DRAG_START_PX = 5;

const columnId = (status: IssueStatus) => `column-${status}`;

// Cards under the pointer win over columns; away from every target, the
// rectangles decide.
const collide: CollisionDetection = (args) => {
  const hits = pointerWithin(args);
  if (hits.length === 0) return rectIntersection(args);
  const cards = hits.filter((h) => String(h.id).includes(':'));
  return cards.length ? cards : hits;
};

// A card's height before it was measured, from its title's length.
const estimate = (issue: Issue) => 52 + 18 * Math.min(3, Math.floor(issue.title.length / 34)) + CARD_GAP;

interface ColumnProps {
  status: IssueStatus;
  issues: Issue[];
  cursor: string | null;
  stale: ReadonlySet<string>;
  progress: ReadonlyMap<string, { done: number; total: number }>;
  today: string;
  actions: BoardActions;
  canAdd: boolean;
  adding: boolean;
  highlighted: boolean;
  dragKey: string | null;
  overKey: string | null;
  press: Press | null;
  onPress(key: string, ev: React.PointerEvent<HTMLElement>): void;
}

interface Press {
  key: string;
  ev: React.PointerEvent<HTMLElement>;
}

const Column = memo(function Column({
  status,
  issues,
  cursor,
  stale,
  progress,
  today,
  actions,
  canAdd,
  adding,
  highlighted,
  dragKey,
  overKey,
  press,
  onPress,
}: ColumnProps) {
  const t = useT();
  const name = t(STATUS_LABEL[status]);
  const drop = useDroppable({ id: columnId(status), data: { column: status } });
  const scroller = useRef<HTMLDivElement | null>(null);
  const { top, height } = useScrollWindow(scroller);
  const { heights, version, measure } = useMeasuredHeights();
  const offsets = useMemo(
    () =>
      offsetsOf(
        issues.map((i) => {
          // Nothing is measured before the first paint: no key to build.
          const h = heights.size === 0 ? undefined : heights.get(issueKey(i));
          return h === undefined ? estimate(i) : h + CARD_GAP;
        }),
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `version` stands for the heights, which change in place
    [issues, heights, version],
  );
  const painted = usePainted();
  const [first, last] = visibleRange(offsets, top, height || window.innerHeight, painted ? OVERSCAN_PX : 0);
  const shown = new Set<number>();
  for (let i = first; i <= last; i++) shown.add(i);
  // The dragged card stays rendered wherever the column is scrolled.
  const dragAt = dragKey ? issues.findIndex((i) => issueKey(i) === dragKey) : -1;
  if (dragAt >= 0) shown.add(dragAt);

  // Only a moved cursor scrolls, not a reload.
  const showCursor = useEffectEvent(() => {
    const el = scroller.current;
    if (!cursor || !el) return;
    const at = issues.findIndex((i) => issueKey(i) === cursor);
    if (at < 0) return;
    const to = scrollToShow(offsets[at], offsets[at + 1] - CARD_GAP, el.scrollTop, el.clientHeight);
    if (to !== null) el.scrollTop = to;
  });
  useEffect(() => showCursor(), [cursor]);

  return (
    <section
      ref={drop.setNodeRef}
      aria-label={name}
      className={`flex min-h-0 min-w-[220px] flex-1 flex-col rounded-xl transition-colors ${highlighted ? 'bg-hover' : 'bg-sunken/60'}`}
      data-testid="board-column"
      data-status={status}
      data-over={highlighted ? 'true' : undefined}
    >
      <header className="flex h-10 shrink-0 items-center gap-2 px-3">
        <StatusIcon status={status} size={14} />
        <h3 className="text-[12.5px] font-semibold text-ink">{name}</h3>
        <span className="text-[12px] text-faint tabular-nums" data-testid="column-count">
          {issues.length}
        </span>
        <span className="flex-1" />
        {canAdd && (
          <IconButton
            label={t('projects.addTo', { status: name })}
            small
            data-testid="column-add"
            onClick={() => actions.add(status)}
          >
            <IconPlus size={14} stroke={1.8} />
          </IconButton>
        )}
      </header>
      {adding && (
        <div className="shrink-0 px-2 pb-2">
          <AddTaskField status={status} />
        </div>
      )}
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-2 pb-3" role="list" aria-label={name}>
        <div className="relative" style={{ height: offsets[offsets.length - 1] }}>
          {[...shown].map((i) => {
            const issue = issues[i];
            const key = issueKey(issue);
            return (
              <TaskCard
                key={key}
                top={offsets[i]}
                issue={issue}
                cursor={cursor === key}
                stale={stale.has(key)}
                overdue={isOverdue(issue, today)}
                progress={progress.get(key)}
                actions={actions}
                dragging={dragKey === key}
                over={overKey === key}
                armed={press !== null}
                press={press?.key === key ? press.ev : null}
                onPress={onPress}
                measure={measure(key)}
              />
            );
          })}
        </div>
      </div>
    </section>
  );
});

export interface BoardActions extends IssueActions {
  add(status: IssueStatus): void;
}

interface Props {
  columns: Columns;
  cursor: string | null;
  stale: ReadonlySet<string>;
  progress: ReadonlyMap<string, { done: number; total: number }>;
  today: string;
  actions: BoardActions;
  canAdd: boolean;
  adding: IssueStatus | 'list' | null;
}

export function TaskBoard({ columns, cursor, stale, progress, today, actions, canAdd, adding }: Props) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_START_PX } }));
  const [drag, setDrag] = useState<{ issue: Issue; width: number } | null>(null);
  const [overColumn, setOverColumn] = useState<IssueStatus | null>(null);
  const [overKey, setOverKey] = useState<string | null>(null);
  // The press on a card that may become a drag: from it until the drag is
  // over, every card shown has its drag hooks mounted.
  const [press, setPress] = useState<Press | null>(null);
  const onPress = useCallback((key: string, ev: React.PointerEvent<HTMLElement>) => setPress({ key, ev }), []);
  const dragging = useRef(false);
  // A drop ends with a click on what lies under the pointer; it opens nothing.
  const justDropped = useRef(0);
  const cardActions = useMemo<BoardActions>(
    () => ({
      ...actions,
      open: (issue) => {
        if (performance.now() - justDropped.current > 250) actions.open(issue);
      },
    }),
    [actions],
  );

  const targetOf = (data: Record<string, unknown> | undefined): DropTarget | null => {
    if (!data) return null;
    if (data.issue) return { issue: data.issue as Issue };
    if (data.column) return { column: data.column as IssueStatus };
    return null;
  };
  const onDragStart = (ev: DragStartEvent) => {
    const issue = ev.active.data.current?.issue as Issue | undefined;
    if (!issue) return;
    dragging.current = true;
    setDrag({ issue, width: ev.active.rect.current.initial?.width ?? 240 });
  };
  const onDragOver = (ev: DragOverEvent) => {
    const target = targetOf(ev.over?.data.current);
    setOverColumn(!target ? null : 'column' in target ? target.column : target.issue.status);
    setOverKey(target && 'issue' in target ? issueKey(target.issue) : null);
  };
  const finish = () => {
    dragging.current = false;
    setDrag(null);
    setOverColumn(null);
    setOverKey(null);
    setPress(null);
    justDropped.current = performance.now();
  };

  // A press let go before it became a drag (a click) leaves the hooks
  // mounted no longer than that.
  useLayoutEffect(() => {
    if (!press) return;
    const up = () => {
      if (!dragging.current) setPress(null);
    };
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    return () => {
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
    };
  }, [press]);

  // The drop goes where the drag's last drawing found the pointer. Moves
  // are drawn after they come, so on a busy page the release can come before
  // the last moves were drawn, and the card would land where the pointer was
  // some moves earlier. The release point is handed to the drag as a move
  // and drawn at once, before the drag takes the release. From the press
  // on: the drag itself may have started in moves not drawn yet.
  const held = press !== null || drag !== null;
  useLayoutEffect(() => {
    if (!held) return;
    const up = (ev: PointerEvent) => {
      if (!dragging.current) return;
      const { clientX, clientY, screenX, screenY, pointerId, pointerType, isPrimary } = ev;
      const move = { clientX, clientY, screenX, screenY, pointerId, pointerType, isPrimary };
      flushSync(() => document.dispatchEvent(new PointerEvent('pointermove', { ...move, cancelable: true })));
    };
    window.addEventListener('pointerup', up, true);
    return () => window.removeEventListener('pointerup', up, true);
  }, [held]);
  const onDragEnd = (ev: DragEndEvent) => {
    const dragged = drag?.issue;
    finish();
    // What that drawing found, not `over`: the drag context sets `over`
    // from an effect, one drawing later.
    const hit = ev.collisions?.[0]?.data?.droppableContainer as
      { data: { current?: Record<string, unknown> } } | undefined;
    const target = targetOf(hit?.data.current);
    if (!dragged || !target) return;
    const outcome = dropOutcome(dragged, target, columns);
    if (outcome?.kind === 'status') void setStatus(dragged, outcome.status);
    else if (outcome?.kind === 'move') void moveIssue(dragged, outcome.target, outcome.after);
  };

  const dragKey = drag ? issueKey(drag.issue) : null;
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collide}
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDragEnd={onDragEnd}
      onDragCancel={finish}
    >
      <div className="flex min-h-0 flex-1 gap-3 overflow-x-auto px-5 pb-4" data-testid="issue-board">
        {STATUSES.map((status) => (
          <Column
            key={status}
            status={status}
            issues={columns[status]}
            cursor={cursor}
            stale={stale}
            progress={progress}
            today={today}
            actions={cardActions}
            canAdd={canAdd}
            adding={adding === status}
            highlighted={overColumn === status}
            dragKey={dragKey}
            overKey={overKey}
            press={press}
            onPress={onPress}
          />
        ))}
      </div>
      <DragOverlay dropAnimation={null}>
        {drag && (
          <div
            className="pointer-events-none rounded-lg border border-line bg-bg px-2.5 py-2 shadow-lg"
            style={{ width: drag.width }}
            data-testid="issue-drag"
          >
            <CardBody
              issue={drag.issue}
              stale={false}
              overdue={isOverdue(drag.issue, today)}
              progress={progress.get(dragKey!)}
              actions={cardActions}
            />
          </div>
        )}
      </DragOverlay>
    </DndContext>
  );
}
