// The table menu of a right click in a cell: rows and columns inserted and
// deleted, the selected columns aligned, the table deleted. Each item acts
// on the selection, which the click has put in the cell.
import type { Editor } from '@tiptap/core';
import { selectedRect } from '@tiptap/pm/tables';
import type { TextKey } from '../../../texts';

export type Align = 'left' | 'center' | 'right';

export interface TableMenuAction {
  label: TextKey;
  danger?: boolean;
  run(editor: Editor): void;
}

/** The `align` of the selection's first cell, none counting as left. */
export function currentAlign(editor: Editor): Align {
  try {
    const rect = selectedRect(editor.state);
    const cell = rect.table.nodeAt(rect.map.map[rect.top * rect.map.width + rect.left]);
    const align = cell?.attrs.align;
    return align === 'center' || align === 'right' ? align : 'left';
  } catch {
    return 'left';
  }
}

/** Every cell of the selected columns, in all rows, gets the alignment (none for left). */
export function alignColumns(editor: Editor, align: Align): boolean {
  let rect;
  try {
    rect = selectedRect(editor.state);
  } catch {
    return false;
  }
  const { map, table, tableStart, left, right } = rect;
  const tr = editor.state.tr;
  const seen = new Set<number>();
  for (let row = 0; row < map.height; row++) {
    for (let col = left; col < right; col++) {
      const offset = map.map[row * map.width + col];
      if (seen.has(offset)) continue;
      seen.add(offset);
      const cell = table.nodeAt(offset);
      if (!cell) continue;
      tr.setNodeMarkup(tableStart + offset, undefined, { ...cell.attrs, align: align === 'left' ? null : align });
    }
  }
  editor.view.dispatch(tr);
  return true;
}

const ALIGN_ITEMS: Array<{ align: Align; label: TextKey }> = [
  { align: 'left', label: 'table.alignLeft' },
  { align: 'center', label: 'table.alignCenter' },
  { align: 'right', label: 'table.alignRight' },
];

/** The menu's items in order: the two alignments that differ from the current one. */
export function tableMenuActions(editor: Editor): TableMenuAction[] {
  const chain = () => editor.chain().focus();
  const current = currentAlign(editor);
  return [
    { label: 'table.rowAbove', run: () => chain().addRowBefore().run() },
    { label: 'table.rowBelow', run: () => chain().addRowAfter().run() },
    { label: 'table.columnLeft', run: () => chain().addColumnBefore().run() },
    { label: 'table.columnRight', run: () => chain().addColumnAfter().run() },
    ...ALIGN_ITEMS.filter((a) => a.align !== current).map((a) => ({
      label: a.label,
      run: (e: Editor) => {
        e.commands.focus();
        alignColumns(e, a.align);
      },
    })),
    { label: 'table.deleteRow', run: () => chain().deleteRow().run() },
    { label: 'table.deleteColumn', run: () => chain().deleteColumn().run() },
    { label: 'table.delete', danger: true, run: () => chain().deleteTable().run() },
  ];
}
