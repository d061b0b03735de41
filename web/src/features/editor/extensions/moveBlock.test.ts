// @vitest-environment happy-dom
// Alt+ArrowUp/Down: what moves, where the caret goes, what is saved.
import { expect, test } from 'vitest';
import { moveBlockTransaction } from './moveBlock';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';

test.each([
  ['list items', '- one\n- two\n- three\n', 'tw', 1, '- one\n- three\n- two\n'],
  ['list items up', '- one\n- two\n- three\n', 'tw', -1, '- two\n- one\n- three\n'],
  [
    'a nested task among its siblings only',
    '- [ ] a\n  - [ ] b1\n  - [ ] b2\n- [ ] c\n',
    'b2',
    -1,
    '- [ ] a\n  - [ ] b2\n  - [ ] b1\n- [ ] c\n',
  ],
  ['an item with its children', '1. first\n   - sub\n2. second\n', 'first', 1, '1. second\n2. first\n   - sub\n'],
  ['top-level blocks', '# Title\n\nPara\n\n> quote\n', 'Para', 1, '# Title\n\n> quote\n\nPara\n'],
  ['a paragraph inside a quote moves the quote', 'A\n\n> q1\n>\n> q2\n', 'q2', -1, '> q1\n>\n> q2\n\nA\n'],
])('%s', (_what, text, at, dir, saved) => {
  const editor = testEditor(text);
  const pos = posAfter(editor, at);
  editor.commands.setTextSelection(pos);
  const before = editor.state.doc.textBetween(pos - at.length, pos);
  editor.view.dispatch(moveBlockTransaction(editor.state, dir as 1 | -1)!);
  expect(noteText(editor)).toBe(saved);
  // The caret stays after the same text in the moved block.
  const after = editor.state.selection.from;
  expect(editor.state.doc.textBetween(after - at.length, after)).toBe(before);
});

test.each([
  ['the first item up', '- one\n- two\n', 'one', -1],
  ['the last item down', '- one\n- two\n', 'two', 1],
  ['the last top-level block down', 'A\n\nB\n', 'B', 1],
  ['a nested task cannot leave its list', '- [ ] a\n  - [ ] b\n- [ ] c\n', 'b', 1],
])('nothing to swap: %s', (_what, text, at, dir) => {
  const editor = testEditor(text);
  editor.commands.setTextSelection(posAfter(editor, at));
  expect(moveBlockTransaction(editor.state, dir as 1 | -1)).toBe(null);
});

test('a selection across a moved item keeps its anchor and head', () => {
  const editor = testEditor('- one\n- two words\n');
  const from = posAfter(editor, 'tw');
  const to = posAfter(editor, 'two wo');
  editor.commands.setTextSelection({ from, to });
  editor.view.dispatch(moveBlockTransaction(editor.state, -1)!);
  const { from: a, to: b } = editor.state.selection;
  expect(editor.state.doc.textBetween(a, b)).toBe('o wo');
});
