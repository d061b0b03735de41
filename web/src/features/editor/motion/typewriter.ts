// Typewriter scrolling (the caret's line kept in the middle of the page
// while typing) and paragraph focus (the block being written marked, so the
// page can fade the rest). Both only change what is shown.
import { Extension } from '@tiptap/core';
import type { EditorState } from '@tiptap/pm/state';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { springScrollTo } from './smoothScroll';
import './typewriter.css';

export interface TypewriterFlags {
  center: boolean;
  dim: boolean;
}

interface TypewriterState extends TypewriterFlags {
  decorations: DecorationSet;
}

export const typewriterKey = new PluginKey<TypewriterState>('typewriter');

const ITEMS = new Set(['listItem', 'taskItem']);

/** The top-level block holding the selection head (or the one after it) and the innermost item below the top level. */
function currentBlocks(state: EditorState): DecorationSet {
  const { doc } = state;
  const $head = state.selection.$head;
  const decorations: Decoration[] = [];
  const index = $head.index(0);
  if (index < doc.childCount) {
    const start = $head.posAtIndex(index, 0);
    decorations.push(Decoration.node(start, start + doc.child(index).nodeSize, { class: 'tw-current' }));
  }
  for (let d = $head.depth; d > 1; d--) {
    if (!ITEMS.has($head.node(d).type.name)) continue;
    decorations.push(Decoration.node($head.before(d), $head.after(d), { class: 'tw-current-item' }));
    break;
  }
  return DecorationSet.create(doc, decorations);
}

/** Sets the editor's two flags; nothing happens when they are already so. */
export function setTypewriter(view: EditorView, center: boolean, dim: boolean): void {
  const now = typewriterKey.getState(view.state);
  if (!now || (now.center === center && now.dim === dim)) return;
  view.dispatch(view.state.tr.setMeta(typewriterKey, { center, dim }).setMeta('addToHistory', false));
}

/** The scroll offset that puts the middle of the caret's line in the middle of the container. */
function centredOffset(view: EditorView, container: HTMLElement): number | null {
  let line: { top: number; bottom: number };
  try {
    line = view.coordsAtPos(view.state.selection.head);
  } catch {
    return null;
  }
  const box = container.getBoundingClientRect();
  return Math.max(0, Math.round(container.scrollTop + (line.top + line.bottom) / 2 - (box.top + box.height / 2)));
}

export const Typewriter = Extension.create({
  name: 'typewriter',

  addProseMirrorPlugins() {
    let byKey = false;
    return [
      new Plugin<TypewriterState>({
        key: typewriterKey,
        state: {
          init: () => ({ center: false, dim: false, decorations: DecorationSet.empty }),
          apply(tr, value, _old, state) {
            const flags = tr.getMeta(typewriterKey) as TypewriterFlags | undefined;
            const next = flags ? { ...value, ...flags } : value;
            if (!next.dim)
              return next.decorations === DecorationSet.empty ? next : { ...next, decorations: DecorationSet.empty };
            if (!flags && !tr.docChanged && !tr.selectionSet) return next;
            return { ...next, decorations: currentBlocks(state) };
          },
        },
        props: {
          decorations: (state) => typewriterKey.getState(state)?.decorations,
          handleDOMEvents: {
            keydown: () => {
              byKey = true;
              return false;
            },
            mousedown: () => {
              byKey = false;
              return false;
            },
          },
        },
        view: () => ({
          update(view, prev) {
            const now = typewriterKey.getState(view.state);
            if (!now?.center) return;
            const before = typewriterKey.getState(prev);
            const moved = !view.state.selection.eq(prev.selection) || view.state.doc !== prev.doc;
            if (before?.center && !(moved && byKey)) return;
            const container = view.dom.closest<HTMLElement>('.page-scroll');
            if (!container) return;
            const target = centredOffset(view, container);
            if (target !== null) springScrollTo(container, target, 0.18);
          },
        }),
      }),
    ];
  },
});
