// Alt+ArrowUp and Alt+ArrowDown swap the block at the caret with its
// neighbour: the innermost list or task item, else the top-level block.
import { Extension } from '@tiptap/core';
import { NodeSelection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';

const ITEMS = new Set(['listItem', 'taskItem']);

/** The swap of the caret's block with its previous (-1) or next (1) sibling, or null when it has none. */
export function moveBlockTransaction(state: EditorState, dir: -1 | 1): Transaction | null {
  const { selection } = state;
  const { $from, anchor, head } = selection;
  let depth = $from.depth;
  while (depth > 0 && !ITEMS.has($from.node(depth).type.name)) depth--;
  if (depth === 0) depth = Math.min(1, $from.depth);
  // A selected top-level block (an image, a formula) sits at depth 0.
  const parent = depth === 0 ? state.doc : $from.node(depth - 1);
  const index = depth === 0 ? $from.index(0) : $from.index(depth - 1);
  const other = index + dir;
  if (index >= parent.childCount || other < 0 || other >= parent.childCount) return null;
  const block = parent.child(index);
  const neighbour = parent.child(other);
  const blockStart = depth === 0 ? $from.pos : $from.before(depth);
  const first = dir < 0 ? blockStart - neighbour.nodeSize : blockStart;
  const end = first + block.nodeSize + neighbour.nodeSize;
  const tr = state.tr.replaceWith(first, end, dir < 0 ? [block, neighbour] : [neighbour, block]);
  // The caret and selection keep their place inside the moved block.
  const shift = dir < 0 ? -neighbour.nodeSize : neighbour.nodeSize;
  const inBlock = (pos: number) => Math.min(Math.max(pos, blockStart), blockStart + block.nodeSize);
  const sel =
    selection instanceof NodeSelection
      ? NodeSelection.create(tr.doc, selection.from + shift)
      : TextSelection.create(tr.doc, inBlock(anchor) + shift, inBlock(head) + shift);
  return tr.setSelection(sel).scrollIntoView();
}

export const MoveBlock = Extension.create({
  name: 'moveBlock',

  addKeyboardShortcuts() {
    const move = (dir: -1 | 1) => () => {
      const tr = moveBlockTransaction(this.editor.state, dir);
      if (!tr) return false;
      this.editor.view.dispatch(tr);
      return true;
    };
    return { 'Alt-ArrowUp': move(-1), 'Alt-ArrowDown': move(1) };
  },
});
