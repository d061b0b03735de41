// The text of an open "/" or "@" menu's trigger, drawn as part of the menu:
// one range, sent by the menu whenever it changes, mapped through edits.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export interface SlashRange {
  from: number;
  to: number;
}

export const slashHighlightKey = new PluginKey<SlashRange | null>('slashHighlight');

/** The range a transaction leaves: the one it sets, else the old one mapped (its start sticking left). */
export function nextSlashRange(value: SlashRange | null, tr: Transaction): SlashRange | null {
  const meta = tr.getMeta(slashHighlightKey) as SlashRange | null | undefined;
  if (meta !== undefined) return meta;
  if (!value || !tr.docChanged) return value;
  return { from: tr.mapping.map(value.from, -1), to: tr.mapping.map(value.to, 1) };
}

/** What is drawn: nothing for an empty range or one past the document's end. */
export function slashDecorations(state: EditorState): DecorationSet | null {
  const range = slashHighlightKey.getState(state);
  if (!range || range.from >= range.to || range.to > state.doc.content.size) return null;
  return DecorationSet.create(state.doc, [Decoration.inline(range.from, range.to, { class: 'slash-trigger' })]);
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    slashHighlight: {
      /** The open menu's trigger range, or null to clear it. */
      setSlashRange: (range: SlashRange | null) => ReturnType;
    };
  }
}

export const SlashHighlight = Extension.create({
  name: 'slashHighlight',

  addCommands() {
    return {
      setSlashRange:
        (range) =>
        ({ tr, dispatch }) => {
          if (dispatch) tr.setMeta(slashHighlightKey, range).setMeta('addToHistory', false);
          return true;
        },
    };
  },

  addProseMirrorPlugins() {
    return [
      new Plugin<SlashRange | null>({
        key: slashHighlightKey,
        state: { init: () => null, apply: (tr, value) => nextSlashRange(value, tr) },
        props: { decorations: slashDecorations },
      }),
    ];
  },
});
