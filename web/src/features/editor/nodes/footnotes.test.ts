// @vitest-environment happy-dom
// Inserting a footnote: the lowest free number, its definition at the end.
import { expect, test } from 'vitest';
import { insertFootnote } from './footnotes';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';

test.each([
  ['Plain\n', 'Plain', 'Plain[^1]\n\n[^1]: \n'],
  ['A[^1] and B[^3]\n', 'B[^3]', 'A[^1] and B[^3][^2]\n\n[^2]: \n'],
  ['A[^x]\n\n[^1]: one\n', 'A[^x]', 'A[^x][^2]\n\n[^1]: one\n\n[^2]: \n'],
  // Markers inside code are text, not footnotes.
  ['A `[^1]` B\n\n```\n[^2]: code\n```\n', ' B', 'A `[^1]` B[^1]\n\n```\n[^2]: code\n```\n\n[^1]: \n'],
])('%j', (text, anchor, saved) => {
  const editor = testEditor(text);
  editor.commands.setTextSelection(posAfter(editor, anchor));
  insertFootnote(editor);
  expect(noteText(editor)).toBe(saved);
  // The caret waits after the new definition's marker.
  expect(editor.state.selection.from).toBe(editor.state.doc.content.size - 1);
});
