// @vitest-environment happy-dom
// The table menu: the alignments offered are the two the column lacks, and
// aligning sets every cell of the selected columns, written in the
// delimiter row.
import type { Editor } from '@tiptap/core';
import { afterEach, expect, test } from 'vitest';
import { t } from '../../../texts';
import { alignColumns, currentAlign, tableMenuActions } from './tableMenu';
import { posAfter, testEditor } from '../testing';

const TABLE = '| Day | Place |\n|---|---:|\n| Sat | Harbour |\n| Sun | Cliffs |\n';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

// The delimiter row, spaces aside.
const delimiters = (e: Editor) => e.getMarkdown().split('\n')[1].replace(/ /g, '');
const labels = (e: Editor) => tableMenuActions(e).map((a) => t(a.label));

test('lists the rows, columns and the two other alignments, in order', () => {
  editor = testEditor(TABLE);
  editor.commands.setTextSelection(posAfter(editor, 'Sat'));
  expect(currentAlign(editor)).toBe('left');
  expect(labels(editor)).toEqual([
    'Insert row above',
    'Insert row below',
    'Insert column left',
    'Insert column right',
    'Align column center',
    'Align column right',
    'Delete row',
    'Delete column',
    'Delete table',
  ]);
  editor.commands.setTextSelection(posAfter(editor, 'Harbour'));
  expect(currentAlign(editor)).toBe('right');
  expect(labels(editor).filter((l) => l.startsWith('Align'))).toEqual(['Align column left', 'Align column center']);
});

test('aligns the whole column, header included, and left stores none', () => {
  editor = testEditor(TABLE);
  editor.commands.setTextSelection(posAfter(editor, 'Sun'));
  expect(alignColumns(editor, 'center')).toBe(true);
  expect(delimiters(editor)).toBe('|:---:|---:|');
  editor.commands.setTextSelection(posAfter(editor, 'Cliffs'));
  alignColumns(editor, 'left');
  expect(delimiters(editor)).toBe('|:---:|---|');
});

test('outside a table nothing is aligned', () => {
  editor = testEditor('Just text\n');
  editor.commands.setTextSelection(posAfter(editor, 'Just'));
  expect(alignColumns(editor, 'right')).toBe(false);
  expect(currentAlign(editor)).toBe('left');
});
