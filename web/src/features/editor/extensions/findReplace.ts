// Find and replace over the document in memory: matches within one text
// block at a time, the current one drawn apart; replacements take the
// marks text typed at the match's start would get. An empty replacement
// deletes the matches.
import { Extension, type Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { revealPosition } from '../motion/smoothScroll';

export interface FindState {
  query: string;
  caseSensitive: boolean;
  matches: { from: number; to: number }[];
  index: number;
}

export const findKey = new PluginKey<FindState>('findReplace');
const EMPTY: FindState = { query: '', caseSensitive: false, matches: [], index: 0 };

export function findMatches(doc: PMNode, query: string, caseSensitive: boolean): { from: number; to: number }[] {
  if (!query || query.includes('\ufffc')) return [];
  const wanted = caseSensitive ? query : query.toLowerCase();
  const out: { from: number; to: number }[] = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    // Text children joined, every other inline node one U+FFFC, with the offset of each character.
    let text = '';
    const at: number[] = [];
    node.forEach((child, offset) => {
      const s = child.isText ? child.text! : '\ufffc';
      for (let i = 0; i < s.length; i++) at.push(pos + 1 + offset + i);
      text += s;
    });
    const hay = caseSensitive ? text : text.toLowerCase();
    for (let i = hay.indexOf(wanted); i >= 0; i = hay.indexOf(wanted, i + wanted.length)) {
      out.push({ from: at[i], to: at[i + wanted.length - 1] + 1 });
    }
    return false;
  });
  return out;
}

const clamp = (s: FindState): FindState => ({ ...s, index: Math.max(0, Math.min(s.index, s.matches.length - 1)) });

export function findState(state: EditorState): FindState {
  return findKey.getState(state) ?? EMPTY;
}

export function setFindState(
  editor: Editor,
  patch: Partial<Pick<FindState, 'query' | 'caseSensitive' | 'index'>>,
): void {
  editor.view.dispatch(editor.state.tr.setMeta(findKey, patch).setMeta('addToHistory', false));
}

export function findCounts(state: EditorState): { count: number; index: number } {
  const s = findState(state);
  return { count: s.matches.length, index: s.index };
}

export function goToMatch(editor: Editor, i: number): void {
  const { matches } = findState(editor.state);
  if (!matches.length) return;
  const index = ((i % matches.length) + matches.length) % matches.length;
  const m = matches[index];
  const tr = editor.state.tr
    .setMeta(findKey, { index })
    .setSelection(TextSelection.create(editor.state.doc, m.from, m.to));
  editor.view.dispatch(tr);
  revealPosition(editor.view, m.from);
}

// The marks typed text at `pos` would get: those before it, or at a block's start those after it.
function marksAt(state: EditorState, pos: number) {
  const $pos = state.doc.resolve(pos);
  if ($pos.parentOffset === 0) return $pos.nodeAfter?.marks ?? [];
  return $pos.nodeBefore?.marks ?? [];
}

function replaceOne(tr: Transaction, state: EditorState, m: { from: number; to: number }, text: string) {
  if (text) tr.replaceWith(m.from, m.to, state.schema.text(text, marksAt(state, m.from)));
  else tr.delete(m.from, m.to);
}

export function replaceCurrentMatch(editor: Editor, text: string): void {
  const s = findState(editor.state);
  const m = s.matches[s.index];
  if (!m) return;
  const tr = editor.state.tr;
  replaceOne(tr, editor.state, m, text);
  editor.view.dispatch(tr);
  goToMatch(editor, s.index);
}

export function replaceAllMatches(editor: Editor, text: string): void {
  const { matches } = findState(editor.state);
  if (!matches.length) return;
  const tr = editor.state.tr;
  for (let i = matches.length - 1; i >= 0; i--) replaceOne(tr, editor.state, matches[i], text);
  editor.view.dispatch(tr);
}

export const FindReplace = Extension.create({
  name: 'findReplace',

  addProseMirrorPlugins() {
    return [
      new Plugin<FindState>({
        key: findKey,
        state: {
          init: () => EMPTY,
          apply(tr, value, _old, state) {
            const patch = tr.getMeta(findKey) as Partial<FindState> | undefined;
            let next = patch ? { ...value, ...patch } : value;
            if (patch && ('query' in patch || 'caseSensitive' in patch)) {
              next = { ...next, matches: findMatches(state.doc, next.query, next.caseSensitive) };
            } else if (tr.docChanged && next.query) {
              next = { ...next, matches: findMatches(state.doc, next.query, next.caseSensitive) };
            }
            return next === value ? value : clamp(next);
          },
        },
        props: {
          decorations(state) {
            const s = findKey.getState(state);
            if (!s?.matches.length) return null;
            return DecorationSet.create(
              state.doc,
              s.matches.map((m, i) =>
                Decoration.inline(m.from, m.to, { class: i === s.index ? 'find-match-current' : 'find-match' }),
              ),
            );
          },
        },
      }),
    ];
  },
});
