// Folding of top-level headings: a folded heading hides the blocks after it
// up to the next heading of its level or higher. Drawing only; a reload
// opens everything.
import { Extension } from '@tiptap/core';
import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView, type ViewMutationRecord } from '@tiptap/pm/view';
import type { Range } from './changedRanges';
import './folding.css';

interface HeadingFoldState {
  folded: Set<number>;
  decorations: DecorationSet;
  hidden: Range[];
}

export const headingFoldKey = new PluginKey<HeadingFoldState>('headingFold');

const levelOf = (node: PMNode): number | null => (node.type.name === 'heading' ? (node.attrs.level as number) : null);

// The toggle's chevron, drawn as a path. A rotated border (as the code
// blocks' toggle draws it) is a layer of its own, and a layer per heading
// made every hit test and paint of a long note pass over all of them.
const SVG = 'http://www.w3.org/2000/svg';
let chevronShape: SVGSVGElement | null = null;
function chevron(): SVGSVGElement {
  if (!chevronShape) {
    chevronShape = document.createElementNS(SVG, 'svg');
    chevronShape.setAttribute('viewBox', '0 0 5 5');
    chevronShape.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', 'M0 4.25H4.25V0');
    chevronShape.append(path);
  }
  return chevronShape.cloneNode(true) as SVGSVGElement;
}

// A top-level heading draws its toggle itself, in front of its text: a
// widget inside every heading made each addition of blocks to a long note
// pass over all of its blocks once per new heading.
function headingView(
  node: PMNode,
  view: EditorView,
  getPos: () => number | undefined,
  decorations: readonly Decoration[],
) {
  const spec = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
  const at = getPos();
  if (at === undefined || view.state.doc.resolve(at).depth !== 0) return spec;
  const dom = spec.dom as HTMLElement;
  const button = document.createElement('span');
  button.className = 'heading-fold';
  button.append(chevron());
  button.contentEditable = 'false';
  button.setAttribute('role', 'button');
  button.dataset.level = String(levelOf(node));
  button.addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
    const pos = getPos();
    if (pos !== undefined) view.dispatch(view.state.tr.setMeta(headingFoldKey, { toggle: pos }));
  });
  const contentDOM = document.createElement('span');
  dom.replaceChildren(button, contentDOM);
  const show = (decos: readonly Decoration[]) =>
    button.setAttribute('aria-expanded', String(!decos.some((d) => (d.spec as { folded?: boolean }).folded)));
  show(decorations);
  return {
    dom,
    contentDOM,
    update(next: PMNode, decos: readonly Decoration[]) {
      if (!next.sameMarkup(node)) return false;
      show(decos);
      return true;
    },
    ignoreMutation: (m: ViewMutationRecord) => m.type !== 'selection' && button.contains(m.target),
  };
}

/** The blocks a set of folded headings hides, as ranges of top-level positions. */
export function hiddenRanges(doc: PMNode, folded: ReadonlySet<number>): Range[] {
  const out: Range[] = [];
  if (folded.size === 0) return out;
  let pos = 0;
  let hideUpTo: number | null = null; // level of the folded heading that hides
  let open: Range | null = null;
  doc.forEach((node, offset) => {
    pos = offset;
    const level = levelOf(node);
    if (hideUpTo !== null && level !== null && level <= hideUpTo) {
      hideUpTo = null;
      open = null;
    }
    if (hideUpTo !== null) {
      if (open) open.to = pos + node.nodeSize;
      else out.push((open = { from: pos, to: pos + node.nodeSize }));
      return;
    }
    if (level !== null && folded.has(pos)) hideUpTo = level;
  });
  return out;
}

function build(doc: PMNode, folded: Set<number>): HeadingFoldState {
  const decorations: Decoration[] = [];
  for (const pos of folded) {
    const node = doc.nodeAt(pos)!;
    decorations.push(Decoration.node(pos, pos + node.nodeSize, { class: 'heading-folded' }, { folded: true }));
  }
  const hidden = hiddenRanges(doc, folded);
  for (const r of hidden) {
    doc.nodesBetween(r.from, r.to, (node, pos) => {
      decorations.push(Decoration.node(pos, pos + node.nodeSize, { class: 'fold-hidden' }));
      return false;
    });
  }
  return { folded, hidden, decorations: DecorationSet.create(doc, decorations) };
}

export const HeadingFold = Extension.create({
  name: 'headingFold',

  addProseMirrorPlugins() {
    return [
      new Plugin<HeadingFoldState>({
        key: headingFoldKey,
        state: {
          init: () => ({ folded: new Set(), hidden: [], decorations: DecorationSet.empty }),
          apply(tr, value) {
            const req = tr.getMeta(headingFoldKey) as { toggle: number } | undefined;
            if (!req && !tr.docChanged) return value;
            let folded = value.folded;
            if (tr.docChanged && folded.size > 0) {
              folded = new Set();
              for (const pos of value.folded) {
                const at = tr.mapping.map(pos, 1);
                if (tr.doc.nodeAt(at)?.type.name === 'heading' && tr.doc.resolve(at).depth === 0) folded.add(at);
              }
            }
            if (req) {
              folded = new Set(folded);
              if (!folded.delete(req.toggle)) folded.add(req.toggle);
            }
            if (folded.size === 0 && value.folded.size === 0) return value;
            return build(tr.doc, folded);
          },
        },
        props: {
          decorations: (state) => headingFoldKey.getState(state)?.decorations,
          nodeViews: { heading: headingView },
        },
        // The caret never rests in a hidden block: it goes back to the end of its heading.
        appendTransaction(_trs, _old, state) {
          const s = headingFoldKey.getState(state);
          if (!s || s.folded.size === 0) return null;
          const from = state.selection.from;
          const range = s.hidden.find((r) => from >= r.from && from <= r.to);
          if (!range) return null;
          const selection = TextSelection.near(state.doc.resolve(range.from), -1);
          if (selection.from === from) return null;
          return state.tr.setSelection(selection).setMeta('addToHistory', false);
        },
      }),
    ];
  },
});
