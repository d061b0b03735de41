// Block quotes that open with "[!kind]" are drawn as callouts: a label with
// the kind's icon, the marker hidden until the selection reaches it, the
// rest of the first line as the title. Only decorations: the text and the
// file stay as typed.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { t, useLanguage } from '../../../texts';
import { Decoration, DecorationSet, rawWhereSelected, refreshDecorations } from './changedRanges';
import './blockTools.css';
import { strokeIcon } from '../views/strokeIcon';

export type CalloutKind = 'note' | 'tip' | 'important' | 'warning' | 'caution';

const NAMES: Record<CalloutKind, string[]> = {
  note: ['note', 'info', 'abstract', 'summary', 'tldr', 'todo', 'example', 'quote', 'cite'],
  tip: ['tip', 'hint', 'success', 'check', 'done'],
  important: ['important', 'question', 'help', 'faq'],
  warning: ['warning', 'attention'],
  caution: ['caution', 'danger', 'error', 'failure', 'fail', 'missing', 'bug'],
};
const KIND_OF = new Map(Object.entries(NAMES).flatMap(([kind, names]) => names.map((n) => [n, kind as CalloutKind])));

export function calloutKind(name: string): CalloutKind {
  return KIND_OF.get(name.toLowerCase()) ?? 'note';
}

export interface Callout {
  kind: CalloutKind;
  name: string;
  markerLength: number;
  titleEnd: number;
}

const MARKER = /^\[!([a-zA-Z]+)\][-+]?(?=\s|$)/;

/** The callout a block quote opens with, or null. */
export function readCallout(quote: PMNode): Callout | null {
  const para = quote.firstChild;
  if (!para || para.type.name !== 'paragraph') return null;
  const first = para.firstChild;
  if (!first?.isText) return null;
  const m = MARKER.exec(first.text!);
  if (!m) return null;
  let titleEnd = 0;
  for (let i = 0; i < para.childCount; i++) {
    const child = para.child(i);
    if (child.type.name === 'hardBreak') break;
    titleEnd += child.nodeSize;
  }
  const name = m[1].toLowerCase();
  return { kind: calloutKind(name), name, markerLength: m[0].length, titleEnd };
}

/** What the label says: the kind's own word, or the marker name capitalised. */
export function calloutLabel(c: Pick<Callout, 'kind' | 'name'>): string {
  if (c.name in NAMES) return t(`callout.${c.name as CalloutKind}`);
  return c.name.charAt(0).toUpperCase() + c.name.slice(1);
}

// Tabler's outline drawings: info circle, bulb, message with "!", alert triangle, alert octagon.
const ICONS: Record<CalloutKind, string[]> = {
  note: ['M3 12a9 9 0 1 0 18 0a9 9 0 0 0 -18 0', 'M12 9h.01', 'M11 12h1v4h1'],
  tip: [
    'M3 12h1m8 -9v1m8 8h1m-15.4 -6.4l.7 .7m12.1 -.7l-.7 .7',
    'M9 16a5 5 0 1 1 6 0a3.5 3.5 0 0 0 -1 3a2 2 0 0 1 -4 0a3.5 3.5 0 0 0 -1 -3',
    'M9.7 17l4.6 0',
  ],
  important: [
    'M8 9h8',
    'M12 13v-4',
    'M12 16v.01',
    'M18 4a3 3 0 0 1 3 3v8a3 3 0 0 1 -3 3h-5l-5 3v-3h-2a3 3 0 0 1 -3 -3v-8a3 3 0 0 1 3 -3h12z',
  ],
  warning: [
    'M12 9v4',
    'M10.363 3.591l-8.106 13.534a1.914 1.914 0 0 0 1.636 2.871h16.214a1.914 1.914 0 0 0 1.636 -2.87l-8.106 -13.536a1.914 1.914 0 0 0 -3.274 0z',
    'M12 16h.01',
  ],
  caution: [
    'M12 8v4',
    'M12 16h.01',
    'M8.7 3h6.6c.3 0 .5 .1 .7 .3l4.7 4.7c.2 .2 .3 .4 .3 .7v6.6c0 .3 -.1 .5 -.3 .7l-4.7 4.7c-.2 .2 -.4 .3 -.7 .3h-6.6c-.3 0 -.5 -.1 -.7 -.3l-4.7 -4.7c-.2 -.2 -.3 -.4 -.3 -.7v-6.6c0 -.3 .1 -.5 .3 -.7l4.7 -4.7c.2 -.2 .4 -.3 .7 -.3z',
  ],
};

function labelWidget(kind: CalloutKind, text: string): HTMLElement {
  const el = document.createElement('span');
  el.className = 'callout-label';
  el.contentEditable = 'false';
  const svg = strokeIcon(ICONS[kind]);
  const label = document.createElement('span');
  label.textContent = text;
  el.append(svg, label);
  return el;
}

function calloutDecorations(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== 'blockquote') return !node.isTextblock;
    const c = readCallout(node);
    if (!c) return true;
    const start = pos + 2; // inside the quote's first paragraph
    const label = calloutLabel(c);
    out.push(
      Decoration.node(pos, pos + node.nodeSize, { class: 'callout', 'data-callout': c.kind }),
      Decoration.widget(start, () => labelWidget(c.kind, label), {
        side: -1,
        key: `callout:${c.kind}:${label}`,
        ignoreSelection: true,
      }),
      Decoration.inline(start, start + c.markerLength, { class: 'callout-marker' }, { calloutMarker: true }),
    );
    // A title of blanks only is no title.
    const title = node.firstChild!.textBetween(c.markerLength, c.titleEnd, undefined, '\ufffc');
    if (title.trim())
      out.push(Decoration.inline(start + c.markerLength, start + c.titleEnd, { class: 'callout-title' }));
    return true;
  });
  return out;
}

export const calloutsKey = new PluginKey<DecorationSet>('calloutView');

export const CalloutView = Extension.create({
  name: 'calloutView',

  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: calloutsKey,
        state: {
          init: (_c, state) =>
            DecorationSet.create(state.doc, calloutDecorations(state.doc, 0, state.doc.content.size)),
          // A change of language draws every label again.
          apply: (tr, old) =>
            tr.getMeta(calloutsKey) === 'relabel'
              ? DecorationSet.create(tr.doc, calloutDecorations(tr.doc, 0, tr.doc.content.size))
              : refreshDecorations(old, tr, calloutDecorations),
        },
        view: (view) => {
          const stop = useLanguage.subscribe(() => {
            if (!view.isDestroyed)
              view.dispatch(view.state.tr.setMeta(calloutsKey, 'relabel').setMeta('addToHistory', false));
          });
          return { destroy: stop };
        },
        props: {
          decorations: (state) =>
            rawWhereSelected(state, calloutsKey.getState(state)!, 'calloutMarker', 'callout-marker-raw'),
        },
      }),
    ];
  },
});
