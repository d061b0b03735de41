// Plain text pasted into the rich editor is read as Markdown, wiki links
// included, and its blocks merge with the paragraphs around the caret.
// (Inside code, the view inserts the text as it is before asking us.)
import { Extension, type Editor } from '@tiptap/core';
import { Fragment, Slice } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { liftImages } from '../markdown/keptSource';

export function plainTextSlice(editor: Editor, text: string): Slice {
  const manager = editor.markdown;
  if (!manager) return Slice.empty;
  try {
    const json = manager.parse(text.replace(/\r\n?/g, '\n'));
    const nodes = (json.content ?? []).flatMap(liftImages).map((j) => editor.schema.nodeFromJSON(j));
    return Slice.maxOpen(Fragment.fromArray(nodes));
  } catch {
    return Slice.empty;
  }
}

export const PastePlainText = Extension.create({
  name: 'pastePlainText',

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: new PluginKey('pastePlainText'),
        props: { clipboardTextParser: (text) => plainTextSlice(editor, text) },
      }),
    ];
  },
});
