// A whole note in the editor: the front matter stays outside the document
// and is put back in front of the body, unchanged, on every save.
import type { Editor } from '@tiptap/core';
import { rememberCaret, restoreCaret } from './caretKeep';
import { splitFrontMatter } from './frontMatter';
import { loadMarkdownBody } from './keptSource';

const frontMatters = new WeakMap<Editor, string>();

/** `inPieces`: a long note shows its start at once and the rest between frames. */
export function loadNoteText(editor: Editor, text: string, inPieces = false): void {
  const { frontmatter, body } = splitFrontMatter(text);
  frontMatters.set(editor, frontmatter);
  loadMarkdownBody(editor, body, { inPieces });
}

/** Replaces the note text in place (a reload or a merge), keeping the undo history. */
export function swapNoteText(editor: Editor, text: string): void {
  const { frontmatter, body } = splitFrontMatter(text);
  frontMatters.set(editor, frontmatter);
  const caret = rememberCaret(editor.state.doc, editor.state.selection.from);
  editor.commands.setMarkdownBody(body);
  restoreCaret(editor, caret);
}

export function noteText(editor: Editor): string {
  return (frontMatters.get(editor) ?? '') + editor.getMarkdown();
}
