// List mode: tasks grouped by note, each group headed by its note's path.
// Only the rows near the visible part are rendered.
import { IconFileText } from '@tabler/icons-react';
import { memo, useEffect, useEffectEvent, useMemo, useRef } from 'react';
import { openNoteAtTop } from '../agents/openNote';
import { stripNoteExt } from '../../models/tree/treeModel';
import { issueKey, isOverdue, type Issue, type NoteGroup } from './issues';
import { ROW_HEIGHT, TaskRow, type IssueActions } from './TaskRow';
import { OVERSCAN_PX, offsetsOf, scrollToShow, usePainted, useScrollWindow, visibleRange } from './virtual';

export const GROUP_HEIGHT = 34;

type Item = { kind: 'group'; rel: string; first: boolean } | { kind: 'row'; issue: Issue };

export function listItems(groups: readonly NoteGroup[]): Item[] {
  const items: Item[] = [];
  groups.forEach((g, n) => {
    items.push({ kind: 'group', rel: g.rel, first: n === 0 });
    for (const issue of g.issues) items.push({ kind: 'row', issue });
  });
  return items;
}

const GroupHead = memo(function GroupHead({ rel, first }: { rel: string; first: boolean }) {
  return (
    <div className={`flex h-full items-end pb-1 ${first ? '' : 'border-t border-line-soft'}`}>
      <button
        type="button"
        title={rel}
        className="press flex max-w-full min-w-0 items-center gap-1.5 rounded px-1 py-0.5 text-[12px] font-medium text-muted hover:bg-hover hover:text-ink"
        data-testid="issue-group"
        data-rel={rel}
        onClick={() => openNoteAtTop(rel)}
      >
        <IconFileText size={13} stroke={1.8} className="shrink-0" aria-hidden />
        <span className="truncate">{stripNoteExt(rel)}</span>
      </button>
    </div>
  );
});

interface Props {
  groups: NoteGroup[];
  cursor: string | null;
  stale: ReadonlySet<string>;
  progress: ReadonlyMap<string, { done: number; total: number }>;
  today: string;
  actions: IssueActions;
}

export function TaskList({ groups, cursor, stale, progress, today, actions }: Props) {
  const scroller = useRef<HTMLDivElement | null>(null);
  const { top, height } = useScrollWindow(scroller);
  const items = useMemo(() => listItems(groups), [groups]);
  const offsets = useMemo(() => offsetsOf(items.map((i) => (i.kind === 'group' ? GROUP_HEIGHT : ROW_HEIGHT))), [items]);
  const painted = usePainted();
  const [first, last] = visibleRange(offsets, top, height || window.innerHeight, painted ? OVERSCAN_PX : 0);

  // The cursor's row is scrolled to its nearest edge.
  // Only a moved cursor scrolls, not a reload.
  const showCursor = useEffectEvent(() => {
    const el = scroller.current;
    if (!cursor || !el) return;
    const at = items.findIndex((i) => i.kind === 'row' && issueKey(i.issue) === cursor);
    if (at < 0) return;
    const to = scrollToShow(offsets[at], offsets[at + 1], el.scrollTop, el.clientHeight);
    if (to !== null) el.scrollTop = to;
  });
  useEffect(() => showCursor(), [cursor]);

  const shown = [];
  for (let i = first; i <= last; i++) {
    const item = items[i];
    const style = { top: offsets[i], height: offsets[i + 1] - offsets[i] };
    if (item.kind === 'group') {
      shown.push(
        <div key={`g:${item.rel}`} className="absolute inset-x-0" style={style}>
          <GroupHead rel={item.rel} first={item.first} />
        </div>,
      );
    } else {
      const key = issueKey(item.issue);
      shown.push(
        <div key={key} className="absolute inset-x-0" style={style}>
          <TaskRow
            issue={item.issue}
            cursor={cursor === key}
            stale={stale.has(key)}
            overdue={isOverdue(item.issue, today)}
            progress={progress.get(key)}
            actions={actions}
          />
        </div>,
      );
    }
  }

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-5 pb-6" data-testid="issue-list">
      <div className="relative" style={{ height: offsets[offsets.length - 1] }}>
        {shown}
      </div>
    </div>
  );
}
