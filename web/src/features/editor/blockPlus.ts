// A "+" before every empty top-level paragraph: it types "/" there, which
// opens the block menu.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, TextSelection, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { t } from '../../texts';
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

// The view asks more than once per state.
const cache = new WeakMap<EditorState, DecorationSet>();

export function blockPlusDecorations(state: EditorState): DecorationSet {
  const known = cache.get(state);
  if (known) return known;
  const out: Decoration[] = [];
  const { selection } = state;
  state.doc.forEach((node, pos) => {
    if (node.type.name !== 'paragraph' || node.content.size > 0) return;
    const caret = selection.empty && selection.from === pos + 1;
    out.push(
      Decoration.node(pos, pos + node.nodeSize, { class: caret ? 'empty-line has-caret' : 'empty-line' }),
      Decoration.widget(pos + 1, (view, getPos) => plusButton(view, getPos), { side: -1, key: 'block-plus', ignoreSelection: true }),
    );
  });
  const set = DecorationSet.create(state.doc, out);
  cache.set(state, set);
  return set;
}

export const BlockPlus = Extension.create({
  name: 'blockPlus',

  addProseMirrorPlugins() {
    return [new Plugin({ key: new PluginKey('blockPlus'), props: { decorations: blockPlusDecorations } })];
  },
});
