// @vitest-environment happy-dom
// Pasted plain text is Markdown: marks, lists and wiki links come in as the
// editor's own nodes and merge with the paragraph at the caret; inside code
// it stays text.
import type { Editor } from '@tiptap/core';
import { afterEach, expect, test } from 'vitest';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

const paste = (e: Editor, at: string, text: string) => {
  e.commands.setTextSelection(posAfter(e, at));
  e.view.pasteText(text);
};

test.each([
  ['marks merge into the paragraph', 'Start\n', 'Start', ' **bold** and `code`', 'Start **bold** and `code`\n'],
  ['a wiki link becomes a note link', 'See\n', 'See', ' [[Ideas]]', 'See [Ideas](Ideas.md)\n'],
  ['a list after the paragraph', 'Before\n', 'Before', '\n\n- one\n- two', 'Before\n\n- one\n- two\n'],
  ['a heading splits the paragraph around it', 'Onetwo\n', 'One', '\n\n# Head\n\n', 'One\n\n# Head\n\ntwo\n'],
])('%s', (_name, note, at, pasted, saved) => {
  editor = testEditor(note, { notes: () => ['Ideas.md'] });
  paste(editor, at, pasted);
  expect(noteText(editor)).toBe(saved);
});

test('inside a code block the text stays as written', () => {
  editor = testEditor('```\nx\n```\n');
  paste(editor, 'x', ' **not bold** [[Ideas]]');
  expect(noteText(editor)).toBe('```\nx **not bold** [[Ideas]]\n```\n');
});
