// Footnotes drawn over the plain text: each "[^id]" shows its number (in
// order of first reference, definitions without one last), a definition
// line starts with "n.", the markers hide until the selection reaches them.
// Hovering a number shows the definition; Cmd/Ctrl+click jumps between them.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { changedRanges, Decoration, DecorationSet, rawWhereSelected, type Range } from './changedRanges';
import { revealPosition } from '../motion/smoothScroll';
import './blockTools.css';

export interface FootnoteRef {
  id: string;
  from: number;
  to: number;
}
export interface FootnoteDef extends FootnoteRef {
  text: string;
}
export interface FootnoteState {
  refs: FootnoteRef[];
  defs: FootnoteDef[];
  numbers: Map<string, number>;
  decorations: DecorationSet;
}

const DEFINITION = /^\[\^([^\]\s^]+)\]:[ \t]?/;
const REFERENCE = /\[\^([^\]\s^]+)\]/g;

const isCode = (node: PMNode) => node.marks.some((m) => m.type.spec.code);

/** The references and definitions of the text blocks between `from` and `to`, outside code. */
export function scanFootnotes(doc: PMNode, from: number, to: number): { refs: FootnoteRef[]; defs: FootnoteDef[] } {
  const refs: FootnoteRef[] = [];
  const defs: FootnoteDef[] = [];
  doc.nodesBetween(from, to, (block, blockPos) => {
    if (block.type.spec.code) return false;
    if (!block.isTextblock) return true;
    let lineStart = true;
    block.forEach((child, offset, index) => {
      const pos = blockPos + 1 + offset;
      if (child.type.name === 'hardBreak') {
        lineStart = true;
        return;
      }
      const starts = lineStart;
      lineStart = false;
      if (!child.isText || isCode(child)) return;
      const text = child.text!;
      let after = 0;
      const def = starts ? DEFINITION.exec(text) : null;
      if (def) {
        after = def[0].length;
        let rest = text.slice(after);
        for (let i = index + 1; i < block.childCount && block.child(i).type.name !== 'hardBreak'; i++)
          rest += block.child(i).textContent;
        defs.push({ id: def[1], from: pos, to: pos + after, text: rest.trim() });
      }
      for (const m of text.slice(after).matchAll(REFERENCE)) {
        const at = pos + after + m.index!;
        refs.push({ id: m[1], from: at, to: at + m[0].length });
      }
    });
    return false;
  });
  return { refs, defs };
}

/** Numbers by first reference, then definitions that no reference names. */
export function footnoteNumbers(refs: readonly FootnoteRef[], defs: readonly FootnoteDef[]): Map<string, number> {
  const numbers = new Map<string, number>();
  for (const { id } of [...refs, ...defs]) if (!numbers.has(id)) numbers.set(id, numbers.size + 1);
  return numbers;
}

function widget(className: string, id: string, text: string, sup: boolean) {
  return () => {
    const el = document.createElement(sup ? 'sup' : 'span');
    el.className = className;
    el.dataset.footnote = id;
    el.contentEditable = 'false';
    el.textContent = text;
    return el;
  };
}

function decorationsOf(
  refs: readonly FootnoteRef[],
  defs: readonly FootnoteDef[],
  numbers: Map<string, number>,
): Decoration[] {
  const out: Decoration[] = [];
  for (const r of refs) {
    const n = String(numbers.get(r.id));
    out.push(
      Decoration.widget(r.from, widget('footnote-num', r.id, n, true), {
        side: -1,
        key: `fn-ref:${r.id}:${n}`,
        ignoreSelection: true,
      }),
      Decoration.inline(r.from, r.to, { class: 'footnote-hidden' }, { footnoteMarker: true }),
    );
  }
  for (const d of defs) {
    const n = String(numbers.get(d.id));
    out.push(
      Decoration.widget(d.from, widget('footnote-def', d.id, `${n}.`, false), {
        side: -1,
        key: `fn-def:${d.id}:${n}`,
        ignoreSelection: true,
      }),
      Decoration.inline(d.from, d.to, { class: 'footnote-hidden' }, { footnoteMarker: true }),
    );
  }
  return out;
}

function initial(doc: PMNode): FootnoteState {
  const { refs, defs } = scanFootnotes(doc, 0, doc.content.size);
  const numbers = footnoteNumbers(refs, defs);
  return { refs, defs, numbers, decorations: DecorationSet.create(doc, decorationsOf(refs, defs, numbers)) };
}

const inRanges = (ranges: readonly Range[], from: number, to: number) => ranges.some((r) => from < r.to && to > r.from);

function mapped<T extends FootnoteRef>(list: readonly T[], tr: Transaction, ranges: readonly Range[]): T[] {
  const out: T[] = [];
  for (const item of list) {
    const a = tr.mapping.mapResult(item.from, 1);
    const b = tr.mapping.mapResult(item.to, -1);
    if (a.deleted || b.deleted || b.pos <= a.pos || inRanges(ranges, a.pos, b.pos)) continue;
    out.push({ ...item, from: a.pos, to: b.pos });
  }
  return out;
}

const sameNumbers = (a: Map<string, number>, b: Map<string, number>) =>
  a.size === b.size && [...a].every(([k, v]) => b.get(k) === v);

/** The state after a transaction: what the changed blocks hold is read again, the rest mapped. */
export function nextFootnoteState(old: FootnoteState, tr: Transaction): FootnoteState {
  if (!tr.docChanged) return old;
  const ranges = changedRanges(tr);
  const refs = mapped(old.refs, tr, ranges);
  const defs = mapped(old.defs, tr, ranges);
  for (const r of ranges) {
    const found = scanFootnotes(tr.doc, r.from, r.to);
    refs.push(...found.refs.filter((f) => inRanges([r], f.from, f.to)));
    defs.push(...found.defs.filter((f) => inRanges([r], f.from, f.to)));
  }
  refs.sort((a, b) => a.from - b.from);
  defs.sort((a, b) => a.from - b.from);
  const numbers = footnoteNumbers(refs, defs);
  if (!sameNumbers(numbers, old.numbers)) {
    return { refs, defs, numbers, decorations: DecorationSet.create(tr.doc, decorationsOf(refs, defs, numbers)) };
  }
  let set = old.decorations.map(tr.mapping, tr.doc);
  for (const r of ranges) {
    const stale = set
      .find(r.from, r.to)
      .filter((d) => (d.from === d.to ? d.from > r.from && d.to < r.to : d.from >= r.from && d.to <= r.to));
    const fresh = decorationsOf(
      refs.filter((f) => inRanges([r], f.from, f.to)),
      defs.filter((f) => inRanges([r], f.from, f.to)),
      numbers,
    );
    set = set.remove(stale).add(tr.doc, fresh);
  }
  return { refs, defs, numbers, decorations: set };
}

export const footnoteKey = new PluginKey<FootnoteState>('footnoteView');

class FootnoteTip {
  private readonly tip = document.createElement('div');

  constructor(private readonly view: EditorView) {
    this.tip.className = 'footnote-tip';
    this.tip.setAttribute('role', 'tooltip');
    this.tip.hidden = true;
    document.body.append(this.tip);
    view.dom.addEventListener('pointerover', this.onOver);
    view.dom.addEventListener('pointerout', this.hide);
    view.dom.addEventListener('mousedown', this.onDown, true);
  }

  private readonly onOver = (e: PointerEvent) => {
    const num = (e.target as Element | null)?.closest?.('.footnote-num') as HTMLElement | null;
    if (!num) return;
    const def = footnoteKey.getState(this.view.state)?.defs.find((d) => d.id === num.dataset.footnote);
    if (!def?.text) return this.hide();
    this.tip.textContent = def.text;
    this.tip.hidden = false;
    const box = num.getBoundingClientRect();
    const tip = this.tip.getBoundingClientRect();
    let top = box.top - 6 - tip.height;
    if (top < 8) top = box.bottom + 6;
    const left = Math.min(Math.max(8, box.left + box.width / 2 - tip.width / 2), window.innerWidth - 8 - tip.width);
    Object.assign(this.tip.style, { top: `${top}px`, left: `${left}px` });
  };

  private readonly hide = () => {
    this.tip.hidden = true;
  };

  /** Cmd/Ctrl+press on a number: to the definition, or from a definition to its first reference. */
  private readonly onDown = (e: MouseEvent) => {
    this.hide();
    if (!(e.metaKey || e.ctrlKey)) return;
    const el = (e.target as Element | null)?.closest?.('.footnote-num, .footnote-def') as HTMLElement | null;
    const fs = footnoteKey.getState(this.view.state);
    if (!el || !fs) return;
    const id = el.dataset.footnote;
    const to = el.classList.contains('footnote-num')
      ? fs.defs.find((d) => d.id === id)?.to
      : fs.refs.find((r) => r.id === id)?.to;
    if (to == null) return;
    e.preventDefault();
    e.stopPropagation();
    const { state } = this.view;
    this.view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, to)));
    this.view.focus();
    revealPosition(this.view, to);
  };

  destroy() {
    this.view.dom.removeEventListener('pointerover', this.onOver);
    this.view.dom.removeEventListener('pointerout', this.hide);
    this.view.dom.removeEventListener('mousedown', this.onDown, true);
    this.tip.remove();
  }
}

export const FootnoteView = Extension.create({
  name: 'footnoteView',

  addProseMirrorPlugins() {
    return [
      new Plugin<FootnoteState>({
        key: footnoteKey,
        state: {
          init: (_c, state) => initial(state.doc),
          apply: (tr, old) => nextFootnoteState(old, tr),
        },
        view: (view) => new FootnoteTip(view),
        props: {
          decorations: (state) =>
            rawWhereSelected(state, footnoteKey.getState(state)!.decorations, 'footnoteMarker', 'footnote-raw'),
        },
      }),
    ];
  },
});
