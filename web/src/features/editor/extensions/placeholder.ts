// The placeholder of the empty block under the caret. TipTap's own asks
// whether the whole document is empty each time the view is drawn, a walk
// over every block per keystroke; here that is asked only when the caret's
// block is empty, and the walk stops at the first block with text.
import { isNodeEmpty } from '@tiptap/core';
import { Placeholder as TiptapPlaceholder, preparePlaceholderAttribute } from '@tiptap/extensions';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export const placeholderKey = new PluginKey('placeholder');

function emptyDoc(doc: PMNode): boolean {
  for (let i = 0; i < doc.childCount; i++) if (!isNodeEmpty(doc.child(i))) return false;
  return true;
}

export const Placeholder = TiptapPlaceholder.extend({
  addProseMirrorPlugins() {
    const { options, editor } = this;
    // Only the caret's own top-level block can show it: other settings keep TipTap's way.
    if (!options.showOnlyCurrent || options.includeChildren) return this.parent?.() ?? [];
    const attribute = `data-${preparePlaceholderAttribute(options.dataAttribute || 'placeholder')}`;
    return [
      new Plugin({
        key: placeholderKey,
        props: {
          decorations: ({ doc, selection }) => {
            if (options.showOnlyWhenEditable && !editor.isEditable) return null;
            const { anchor } = selection;
            const at = doc.resolve(anchor);
            const node = at.depth > 0 ? at.node(1) : at.nodeAfter;
            if (!node || !node.type.isTextblock || !isNodeEmpty(node)) return null;
            const pos = at.depth > 0 ? at.before(1) : anchor;
            const hasAnchor = anchor >= pos && anchor <= pos + node.nodeSize;
            const props = { editor, node, pos, hasAnchor };
            const empty =
              typeof options.emptyNodeClass === 'function' ? options.emptyNodeClass(props) : options.emptyNodeClass;
            const classes = emptyDoc(doc) ? `${empty} ${options.emptyEditorClass}` : empty;
            const text = typeof options.placeholder === 'function' ? options.placeholder(props) : options.placeholder;
            return DecorationSet.create(doc, [
              Decoration.node(pos, pos + node.nodeSize, { class: classes, [attribute]: text }),
            ]);
          },
        },
      }),
    ];
  },
});
