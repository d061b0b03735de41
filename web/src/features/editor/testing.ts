// An editor for tests, with the note editor's extension list.
import { Editor } from '@tiptap/core';
import { buildEditorExtensions, type EditorExtensionOptions } from './extensions';
import { loadMarkdownBody } from './keptSource';

export function testEditor(body = '', options: EditorExtensionOptions = {}): Editor {
  const { extensions } = buildEditorExtensions(options);
  const editor = new Editor({ element: document.createElement('div'), extensions });
  loadMarkdownBody(editor, body);
  return editor;
}
