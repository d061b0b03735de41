// The reference for the rich editor's figures: a bare TipTap editor (the
// program's TipTap version, StarterKit only) that the benchmark fills with
// the rich editor's own document, or opens on a note's Markdown read by
// `marked`. Not part of the program.
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { marked } from 'marked';

declare global {
  interface Window {
    bare: {
      load(html: string): number;
      keep(name: string, markdown: string): void;
      open(name: string): Promise<number>;
    };
  }
}

let editor: Editor | null = null;
const kept = new Map<string, string>();

function fresh(content: string) {
  editor?.destroy();
  const root = document.getElementById('root')!;
  root.replaceChildren();
  editor = new Editor({ element: root, extensions: [StarterKit], content });
}

window.bare = {
  // Replaces the editor with one holding `html`; the number of top blocks.
  load(html) {
    fresh(html);
    return editor!.state.doc.childCount;
  },
  keep(name, markdown) {
    kept.set(name, markdown);
  },
  // Opens a kept note's Markdown; the time to the frame that shows its text.
  open(name) {
    editor?.destroy();
    editor = null;
    document.getElementById('root')!.replaceChildren();
    return new Promise((ok) => {
      requestAnimationFrame(() => {
        const t0 = performance.now();
        fresh(marked.parse(kept.get(name)!, { async: false }));
        const look = () => {
          if (document.querySelector('#root .ProseMirror h2')?.textContent?.includes('Section 0'))
            requestAnimationFrame(() => ok(performance.now() - t0));
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
    });
  },
};
document.body.dataset.ready = 'yes';
