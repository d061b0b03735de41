// The reference for the rich editor's keystroke figures: a bare TipTap
// editor (the program's TipTap version, StarterKit only) that the benchmark
// fills with the rich editor's own document. Not part of the program.
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';

declare global {
  interface Window {
    bare: { load(html: string): number };
  }
}

let editor: Editor | null = null;

window.bare = {
  // Replaces the editor with one holding `html`; the number of top blocks.
  load(html) {
    editor?.destroy();
    const root = document.getElementById('root')!;
    root.replaceChildren();
    editor = new Editor({ element: root, extensions: [StarterKit], content: html });
    return editor.state.doc.childCount;
  },
};
document.body.dataset.ready = 'yes';
