// A "+" before every empty top-level paragraph: it types "/" there, which
// opens the block menu.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, TextSelection, type EditorState } from '@tiptap/pm/state';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { refreshDecorations } from './changedRanges';
import { t } from '../../../texts';
import './blockTools.css';

function plusButton(view: EditorView, getPos: () => number | undefined): HTMLElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'block-plus';
  b.textContent = '+';
  b.contentEditable = 'false';
  b.tabIndex = -1;
  b.setAttribute('aria-label', t('editor.blockPlus'));
  b.addEventListener('mousedown', (e) => {
    e.preventDefault();
    e.stopPropagation();
    const pos = getPos();
    if (!view.editable || pos == null) return;
    view.focus();
    const tr = view.state.tr.setSelection(TextSelection.create(view.state.doc, pos));
    view.dispatch(tr.insertText('/'));
  });
  return b;
}

// The empty lines and their buttons, kept per change: only the top-level
// blocks a transaction reached are looked at again.
function emptyLines(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'paragraph' && node.content.size === 0)
      out.push(
        Decoration.node(pos, pos + node.nodeSize, { class: 'empty-line' }),
        Decoration.widget(pos + 1, (view, getPos) => plusButton(view, getPos), {
          side: -1,
          key: 'block-plus',
          ignoreSelection: true,
        }),
      );
    return false;
  });
  return out;
}

const blockPlusKey = new PluginKey<DecorationSet>('blockPlus');

// The view asks more than once per state.
const cache = new WeakMap<EditorState, DecorationSet>();

// The kept set, with the empty line that holds the caret marked.
export function blockPlusDecorations(state: EditorState): DecorationSet {
  const known = cache.get(state);
  if (known) return known;
  let set = blockPlusKey.getState(state) ?? DecorationSet.empty;
  const { selection } = state;
  const $at = selection.$from;
  if (selection.empty && $at.depth === 1 && $at.parent.type.name === 'paragraph' && $at.parent.content.size === 0) {
    const pos = $at.before(1);
    set = set.add(state.doc, [Decoration.node(pos, pos + $at.parent.nodeSize, { class: 'has-caret' })]);
  }
  cache.set(state, set);
  return set;
}

export const BlockPlus = Extension.create({
  name: 'blockPlus',

  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: blockPlusKey,
        state: {
          init: (_config, state) => DecorationSet.create(state.doc, emptyLines(state.doc, 0, state.doc.content.size)),
          apply: (tr, old) => refreshDecorations(old, tr, emptyLines),
        },
        props: { decorations: blockPlusDecorations },
      }),
    ];
  },
});
