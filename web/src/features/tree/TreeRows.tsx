// The rows of the tree in view, between spacers that stand for the rows
// above and below.
import type { TreeNode } from '../../ipc/types';
import { useT } from '../../texts';
import { useActivityStore } from '../agents/activityStore';
import { reviewOf, useReviewStore } from '../agents/reviewStore';
import { isUnder } from '../../models/tabs/refs';
import type { Selection } from '../../models/tree/selection';
import { ROW_HEIGHT, TreeRow, type RowProps } from './TreeRow';
import type { TreeRow as Row } from '../../models/tree/treeModel';

export type RowHandlers = Pick<RowProps, 'onClick' | 'onContextMenu' | 'onKeyDown' | 'onFocus' | 'onShowTasks'>;

export function TreeRows(props: {
  rows: Row[];
  first: number;
  last: number;
  expanded: ReadonlySet<string>;
  current: string | null;
  sel: Selection;
  tabStop: string | undefined;
  renaming: string | null;
  /** The folder whose rows open with a motion, just expanded. */
  opening: string | null;
  projectRels: ReadonlySet<string>;
  isDragged(rel: string): boolean;
  dropTarget: string | null;
  handlers: RowHandlers;
  onRename(node: TreeNode, name: string | null): void;
  /** The rows can be dragged: false in the first frame of a new tree. */
  live: boolean;
}) {
  const t = useT();
  const { rows, opening, handlers } = props;
  // The agents' marks, looked up here for the rows in view rather than by a
  // store subscription in each row.
  const pending = useReviewStore((s) => s.pending);
  const touched = useActivityStore((s) => s.touched);
  return (
    <div
      role="tree"
      aria-label={t('tree.aria')}
      aria-multiselectable="true"
      style={{ height: rows.length * ROW_HEIGHT }}
    >
      <div style={{ height: props.first * ROW_HEIGHT }} aria-hidden />
      {rows.slice(props.first, props.last).map((row) =>
        row.kind === 'empty' ? (
          <div
            key={`empty:${row.node.rel}`}
            className={`flex items-center text-[12.5px] text-faint italic ${opening && isUnder(row.node.rel, opening) ? 'row-open' : ''}`}
            style={{ height: ROW_HEIGHT, paddingLeft: 8 + 15 * row.depth + 32 }}
          >
            {t('common.empty')}
          </div>
        ) : (
          <TreeRow
            key={row.node.rel}
            node={row.node}
            depth={row.depth}
            expanded={props.expanded.has(row.node.rel)}
            current={row.node.rel === props.current}
            selected={props.sel.selected.has(row.node.rel)}
            focused={row.node.rel === props.tabStop}
            renaming={row.node.rel === props.renaming}
            dragging={props.isDragged(row.node.rel)}
            dropTarget={row.node.rel === props.dropTarget}
            animate={opening !== null && row.node.rel !== opening && isUnder(row.node.rel, opening)}
            project={row.node.kind === 'folder' && props.projectRels.has(row.node.rel)}
            review={reviewOf(pending, row.node.rel, row.node.kind === 'folder')}
            touch={row.node.kind === 'note' ? touched[row.node.rel] : undefined}
            live={props.live}
            onClick={handlers.onClick}
            onContextMenu={handlers.onContextMenu}
            onKeyDown={handlers.onKeyDown}
            onFocus={handlers.onFocus}
            onRename={props.onRename}
            onShowTasks={handlers.onShowTasks}
          />
        ),
      )}
    </div>
  );
}
