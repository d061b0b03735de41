// The cards of one folder in rows; only the rows near the visible area
// are rendered.
import type { TreeNode } from '../../ipc/types';
import { LibraryCard, type CardActions } from './LibraryCard';
import { gridLayout } from './libraryModel';

const NEAR_PX = 800;
// The header's height and the margin above the grid.
const GRID_TOP = 44 + 14;

export function LibraryGrid(props: {
  level: TreeNode[];
  width: number;
  height: number;
  /** The top of the scroll band the view is in. */
  top: number;
  /** The height of a scroll band. */
  bandPx: number;
  dragRel: string | null;
  renaming: string | null;
  pinned: readonly string[];
  menuRel: string | null;
  actions: CardActions;
}) {
  const { level, top } = props;
  const grid = gridLayout(
    props.width,
    level.some((n) => n.kind === 'folder'),
  );
  const rows: TreeNode[][] = [];
  for (let i = 0; i < level.length; i += grid.columns) rows.push(level.slice(i, i + grid.columns));
  const rowStep = grid.rowHeight + grid.gap;
  const first = Math.max(0, Math.floor((top - GRID_TOP - NEAR_PX) / rowStep));
  const last = Math.min(
    rows.length - 1,
    Math.floor((top + props.bandPx + props.height - GRID_TOP + NEAR_PX) / rowStep),
  );
  const gridHeight = rows.length ? rows.length * rowStep - grid.gap : 0;
  return (
    <div className="relative mt-[14px]" style={{ height: gridHeight }} data-testid="library-grid">
      {rows.slice(first, last + 1).map((row, i) => {
        const r = first + i;
        return row.map((node, c) => (
          <div
            key={node.rel}
            className="absolute"
            style={{
              top: r * rowStep,
              left: c * (grid.columnWidth + grid.gap),
              width: grid.columnWidth,
              height: grid.rowHeight,
              contain: 'layout style',
            }}
          >
            <LibraryCard
              node={node}
              width={grid.columnWidth}
              height={node.kind === 'folder' ? grid.rowHeight : grid.noteHeight}
              dragRel={props.dragRel}
              renaming={props.renaming === node.rel}
              pinned={props.pinned.includes(node.rel)}
              menuOpen={props.menuRel === node.rel}
              actions={props.actions}
            />
          </div>
        ));
      })}
    </div>
  );
}
