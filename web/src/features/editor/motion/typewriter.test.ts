// @vitest-environment happy-dom
// Paragraph focus marks the block being written (and the innermost list
// item), following the caret; the flags change only through setTypewriter.
import { expect, test } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';
import { setTypewriter, typewriterKey } from './typewriter';

const NOTE = 'First paragraph.\n\n- one\n  - nested\n- two\n\nLast paragraph.\n';
type E = ReturnType<typeof testEditor>;
const caretAfter = (editor: E, text: string) =>
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, posAfter(editor, text))));
const marked = (editor: E, cls: string) =>
  [...editor.view.dom.querySelectorAll(`.${cls}`)].map((el) => el.firstElementChild?.textContent ?? el.textContent);

test('with dim on, the current block and item are marked and follow the caret', () => {
  const editor = testEditor(NOTE);
  caretAfter(editor, 'First');
  expect(marked(editor, 'tw-current')).toEqual([]);
  setTypewriter(editor.view, false, true);
  expect(marked(editor, 'tw-current')).toEqual(['First paragraph.']);
  expect(marked(editor, 'tw-current-item')).toEqual([]);
  caretAfter(editor, 'nest');
  expect(editor.view.dom.querySelectorAll('.tw-current')).toHaveLength(1);
  expect(editor.view.dom.querySelector('.tw-current')!.tagName).toBe('UL');
  expect(marked(editor, 'tw-current-item')).toEqual(['nested']);
  caretAfter(editor, 'Last');
  expect(marked(editor, 'tw-current')).toEqual(['Last paragraph.']);
  setTypewriter(editor.view, false, false);
  expect(marked(editor, 'tw-current')).toEqual([]);
  expect(noteText(editor)).toBe(NOTE);
});

test('setTypewriter dispatches only a change, outside the undo history', () => {
  const editor = testEditor(NOTE);
  let dispatched = 0;
  editor.on('transaction', () => dispatched++);
  setTypewriter(editor.view, true, false);
  setTypewriter(editor.view, true, false);
  expect(dispatched).toBe(1);
  expect(typewriterKey.getState(editor.state)).toMatchObject({ center: true, dim: false });
  expect(editor.can().undo()).toBe(false);
});
