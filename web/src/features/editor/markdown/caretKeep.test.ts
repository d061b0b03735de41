// @vitest-environment happy-dom
// The caret across a swap: the block with the same text nearest its old
// place, the same offset, clamped; no undo step.
import { expect, test } from 'vitest';
import { swapNoteText } from './noteText';
import { posAfter, testEditor } from '../testing';

const caretText = (editor: ReturnType<typeof testEditor>) => {
  const { $from } = editor.state.selection;
  return $from.parent.textContent.slice(0, $from.parentOffset);
};

test.each([
  ['a block added above', 'One\n\nTwo words\n', 'New\n\nOne\n\nTwo words\n', 'Two', 'Two'],
  ['its own block changed: same index, same offset', 'One\n\nTwo words\n', 'One\n\nToo wordy\n', 'Two wo', 'Too wo'],
  ['the nearest of two equal blocks', 'Same\n\nx\n\nSame\n', 'Same\n\nx\n\nSame\n\ny\n', 'Sa', 'Sa'],
  ['clamped to a shorter last block', 'One\n\nTwo\n\nThree longer\n', 'One\n\nT\n', 'Three longer', 'T'],
])('%s', (_name, before, after, at, expected) => {
  const editor = testEditor(before);
  editor.commands.setTextSelection(posAfter(editor, at));
  swapNoteText(editor, after);
  expect(caretText(editor)).toBe(expected);
  expect(editor.getMarkdown()).toBe(after);
});

test('the third of equal blocks stays the third when the first two stay too', () => {
  const editor = testEditor('Same\n\nSame\n\nSame\n');
  const third = editor.state.doc.child(0).nodeSize + editor.state.doc.child(1).nodeSize + 3;
  editor.commands.setTextSelection(third);
  swapNoteText(editor, 'Same\n\nSame\n\nSame\n\nmore\n');
  expect(editor.state.doc.resolve(editor.state.selection.from).index(0)).toBe(2);
});
