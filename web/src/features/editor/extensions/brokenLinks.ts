// Links to notes that do not exist are drawn as broken ("link-broken").
// The note pane hands over the vault's note paths whenever the tree
// changes; an edit redraws only the blocks it touched.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet, refreshDecorations } from './changedRanges';
import { noteRelOfHref } from '../markdown/noteLinks';

export const brokenLinksKey = new PluginKey<BrokenState>('brokenLinks');

interface BrokenState {
  known: ReadonlySet<string> | null;
  decorations: DecorationSet;
}

function brokenIn(node: PMNode, offset: number, known: ReadonlySet<string>, out: Decoration[]) {
  node.descendants((child, pos) => {
    if (!child.isText) return true;
    for (const mark of child.marks) {
      if (mark.type.name !== 'link') continue;
      const rel = noteRelOfHref(String(mark.attrs.href ?? ''));
      if (rel && !known.has(rel.toLowerCase())) {
        out.push(Decoration.inline(offset + pos, offset + pos + child.nodeSize, { class: 'link-broken' }));
      }
    }
    return false;
  });
}

function brokenBetween(doc: PMNode, from: number, to: number, known: ReadonlySet<string>): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (block, pos) => {
    brokenIn(block, pos + 1, known, out);
    return false;
  });
  return out;
}

export function brokenDecorations(doc: PMNode, known: ReadonlySet<string> | null): DecorationSet {
  if (!known) return DecorationSet.empty;
  return DecorationSet.create(doc, brokenBetween(doc, 0, doc.content.size, known));
}

export interface BrokenLinksOptions {
  /**
   * The vault's note paths as they are when a note is loaded, so that its
   * first drawing has the marks (set later, they draw the note again).
   */
  known: (() => ReadonlySet<string> | null) | null;
}

export const BrokenLinks = Extension.create<BrokenLinksOptions>({
  name: 'brokenLinks',

  addOptions() {
    return { known: null };
  },

  addCommands() {
    return {
      setKnownNotes:
        (known: ReadonlySet<string>) =>
        ({ tr, dispatch }) => {
          if (dispatch) tr.setMeta(brokenLinksKey, known).setMeta('addToHistory', false);
          return true;
        },
    };
  },

  addProseMirrorPlugins() {
    const initial = this.options.known;
    return [
      new Plugin<BrokenState>({
        key: brokenLinksKey,
        state: {
          init: (_config, state) => {
            const known = initial?.() ?? null;
            return { known, decorations: brokenDecorations(state.doc, known) };
          },
          apply(tr, value, _old, state) {
            const known = tr.getMeta(brokenLinksKey) as ReadonlySet<string> | undefined;
            if (known) return { known, decorations: brokenDecorations(state.doc, known) };
            if (!tr.docChanged || !value.known) return value;
            // Only the top-level blocks the change reached are looked at again.
            const decorations = refreshDecorations(value.decorations, tr, (doc, from, to) =>
              brokenBetween(doc, from, to, value.known!),
            );
            return { known: value.known, decorations };
          },
        },
        props: {
          decorations: (state) => brokenLinksKey.getState(state)?.decorations,
        },
      }),
    ];
  },
});

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    brokenLinks: {
      /** The vault's note paths, lower-cased. */
      setKnownNotes: (known: ReadonlySet<string>) => ReturnType;
    };
  }
}
