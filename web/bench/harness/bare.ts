// The references for the editors' figures: a bare TipTap editor (the
// program's TipTap version, StarterKit only) that the benchmark fills with
// the rich editor's own document, or opens on a note's Markdown read by
// `marked`; and a bare CodeMirror 6 editor (the program's version, the
// Markdown language and line wrapping only) for the source editor's. Not
// part of the program.
import { markdown } from '@codemirror/lang-markdown';
import { EditorView } from '@codemirror/view';
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { marked } from 'marked';

declare global {
  interface Window {
    bare: {
      load(html: string): number;
      keep(name: string, markdown: string): void;
      open(name: string): Promise<number>;
      source(text: string): void;
      openSource(text: string): Promise<number>;
    };
  }
}

let editor: Editor | null = null;
let view: EditorView | null = null;
const kept = new Map<string, string>();

// Either editor gone, the page empty.
function cleared(): HTMLElement {
  editor?.destroy();
  editor = null;
  view?.destroy();
  view = null;
  const root = document.getElementById('root')!;
  root.replaceChildren();
  return root;
}

function fresh(content: string) {
  editor = new Editor({ element: cleared(), extensions: [StarterKit], content });
}

function freshSource(text: string) {
  view = new EditorView({ parent: cleared(), doc: text, extensions: [markdown(), EditorView.lineWrapping] });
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
    cleared();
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
  // Replaces the editor with a bare CodeMirror holding `text`.
  source(text) {
    freshSource(text);
  },
  // Opens `text` in a bare CodeMirror; the time to the frame that shows it.
  openSource(text) {
    cleared();
    return new Promise<number>((ok) => {
      requestAnimationFrame(() => {
        const t0 = performance.now();
        freshSource(text);
        const look = () => {
          if (document.querySelector('#root .cm-line')?.textContent?.includes('Section 0'))
            requestAnimationFrame(() => ok(performance.now() - t0));
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
    });
  },
};
document.body.dataset.ready = 'yes';
