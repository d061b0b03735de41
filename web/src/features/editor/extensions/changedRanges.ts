// What a transaction changed, as whole top-level blocks of the new document,
// so that decoration extensions recompute only those and map the rest.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export interface Range {
  from: number;
  to: number;
}

// Every decoration plugin asks for the same transaction's ranges; finding a
// block's place walks the blocks before it, so it is done once.
// (A transaction still being built is asked again once it has more steps.)
const known = new WeakMap<Transaction, { steps: number; ranges: readonly Range[] }>();

/** The top-level blocks a document change reached, sorted, touching ranges merged. */
export function changedRanges(tr: Transaction): readonly Range[] {
  if (!tr.docChanged) return [];
  const hit = known.get(tr);
  if (hit?.steps === tr.steps.length) return hit.ranges;
  const ranges = rangesOf(tr);
  known.set(tr, { steps: tr.steps.length, ranges });
  return ranges;
}

function rangesOf(tr: Transaction): Range[] {
  const doc = tr.doc;
  const size = doc.content.size;
  const raw: Range[] = [];
  tr.mapping.maps.forEach((map, i) => {
    const rest = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const from = Math.max(0, Math.min(size, rest.map(newStart, -1)));
      const to = Math.max(0, Math.min(size, rest.map(newEnd, 1)));
      raw.push(widen(doc, Math.min(from, to), Math.max(from, to)));
    });
    // Mark and attribute steps change no positions, so their map is empty: their own range counts.
    const step = tr.steps[i] as unknown as { from?: number; to?: number; pos?: number };
    const own =
      typeof step.from === 'number' && typeof step.to === 'number'
        ? [step.from, step.to]
        : typeof step.pos === 'number'
          ? [step.pos, step.pos]
          : null;
    if (own) {
      const through = tr.mapping.slice(i);
      const from = Math.max(0, Math.min(size, through.map(own[0], -1)));
      const to = Math.max(0, Math.min(size, through.map(own[1], 1)));
      raw.push(widen(doc, Math.min(from, to), Math.max(from, to)));
    }
  });
  raw.sort((a, b) => a.from - b.from);
  const merged: Range[] = [];
  for (const r of raw) {
    const last = merged[merged.length - 1];
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to);
    else merged.push({ ...r });
  }
  return merged;
}

// From before the first top-level block touched to after the last one; a
// position between two blocks touches both. Found by the document's own
// look-up, which stops at the block, not by a walk over every block.
function widen(doc: PMNode, from: number, to: number): Range {
  const a = doc.childAfter(from);
  const start = a.offset === from && a.index > 0 ? a.offset - doc.child(a.index - 1).nodeSize : a.offset;
  const b = doc.childAfter(to);
  const end = b.node ? b.offset + b.node.nodeSize : to;
  return { from: Math.min(from, start), to: Math.max(to, end) };
}

/**
 * The decoration set after a transaction: the old one mapped, with what lies
 * inside each changed range computed afresh. The whole document at first.
 */
export function refreshDecorations(
  old: DecorationSet | null,
  tr: Transaction,
  compute: (doc: PMNode, from: number, to: number) => Decoration[],
): DecorationSet {
  const doc = tr.doc;
  if (!old) return DecorationSet.create(doc, compute(doc, 0, doc.content.size));
  if (!tr.docChanged) return old;
  let set = old.map(tr.mapping, doc);
  for (const { from, to } of changedRanges(tr)) {
    const stale = set
      .find(from, to)
      .filter((d) => (d.from === d.to ? d.from > from && d.to < to : d.from >= from && d.to <= to));
    const fresh = compute(doc, from, to);
    // A keystroke seldom changes what a block draws: the set is rebuilt
    // (a copy of its list of blocks) only when it did.
    if (!sameDecorations(stale, fresh)) set = set.remove(stale).add(doc, fresh);
  }
  return set;
}

// The view's own test of two decorations drawing alike (widgets left out:
// theirs is by key, and what a widget carries may change under one key).
type Drawn = Decoration & { eq?(other: Decoration): boolean; widget?: boolean };
function sameDecorations(a: readonly Decoration[], b: readonly Decoration[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((d: Drawn, i) => d.widget === false && (b[i] as Drawn).widget === false && d.eq?.(b[i]) === true);
}

/**
 * The set with the hidden markers the selection touches drawn raw: those
 * whose spec has `flag` set become inline decorations of class `raw`.
 */
export function rawWhereSelected(state: EditorState, set: DecorationSet, flag: string, raw: string): DecorationSet {
  const { from, to } = state.selection;
  const touched = set.find(from, to, (spec) => spec[flag] === true);
  if (!touched.length) return set;
  // remove() empties the array it is given, so the raw ones are made first.
  const shown = touched.map((d) => Decoration.inline(d.from, d.to, { class: raw }));
  return set.remove(touched).add(state.doc, shown);
}

export { Decoration, DecorationSet };
