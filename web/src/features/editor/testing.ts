// An editor for tests, with the note editor's extension list, and helpers
// that script edits the way a user makes them.
import { Editor } from '@tiptap/core';
import { afterAll } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import { buildEditorExtensions, type EditorExtensionOptions } from './editorExtensions';
import { loadNoteText } from './markdown/noteText';

// Every editor a test file made goes before the file's page does: a live
// editor's DOM observer would fire once the document is gone.
const made: Editor[] = [];
afterAll(() => {
  for (const e of made.splice(0)) if (!e.isDestroyed) e.destroy();
});

export function testEditor(text = '', options: EditorExtensionOptions = {}): Editor {
  const { extensions } = buildEditorExtensions(options);
  const editor = new Editor({ element: document.createElement('div'), extensions });
  made.push(editor);
  loadNoteText(editor, text);
  return editor;
}

/** The document position right after the first occurrence of `text` in a text node. */
export function posAfter(editor: Editor, text: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text) + text.length;
    return true;
  });
  if (found < 0) throw new Error(`no text ${JSON.stringify(text)}`);
  return found;
}

/** The first node of a type whose text contains `text`, and its position. */
export function nodeWith(editor: Editor, type: string, text: string): { node: PMNode; pos: number } {
  let hit: { node: PMNode; pos: number } | null = null;
  editor.state.doc.descendants((node, pos) => {
    if (!hit && node.type.name === type && node.textContent.includes(text)) hit = { node, pos };
    return !hit;
  });
  if (!hit) throw new Error(`no ${type} with ${JSON.stringify(text)}`);
  return hit;
}

export function typeAfter(editor: Editor, anchor: string, typed: string): void {
  const pos = posAfter(editor, anchor);
  editor.chain().setTextSelection(pos).insertContent(typed).run();
}

export function setAttrs(editor: Editor, type: string, text: string, attrs: Record<string, unknown>): void {
  const { node, pos } = nodeWith(editor, type, text);
  editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, null, { ...node.attrs, ...attrs }));
}

/** Lines of `after` that differ from `before`, compared after their common first and last lines. */
export function changedLines(before: string, after: string): { removed: string[]; added: string[] } {
  const a = before.split('\n');
  const b = after.split('\n');
  let p = 0;
  while (p < a.length && p < b.length && a[p] === b[p]) p++;
  let s = 0;
  while (s < a.length - p && s < b.length - p && a[a.length - 1 - s] === b[b.length - 1 - s]) s++;
  return { removed: a.slice(p, a.length - s), added: b.slice(p, b.length - s) };
}

/** Types `text` at the selection key by key, through the input rules as typing does. */
export function typeKeys(editor: Editor, text: string): void {
  for (const ch of text) {
    const { from, to } = editor.state.selection;
    const handled = editor.view.someProp('handleTextInput', (f) =>
      f(editor.view, from, to, ch, () => editor.state.tr.insertText(ch, from, to)),
    );
    if (!handled) editor.view.dispatch(editor.state.tr.insertText(ch, from, to));
  }
}

/** A key press as the editor's key handlers see it; whether one took it. */
export function pressKey(editor: Editor, key: string): boolean {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  return !!editor.view.someProp('handleKeyDown', (f) => f(editor.view, event));
}
