// Date stamps inside task text: "◷" created, "✓" done, "✗" canceled, each
// followed by a date or a date and time. Ticking or cancelling a task
// exchanges its closed stamp ("✓" or "✗") and leaves every other token be.
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { refreshDecorations } from '../extensions/changedRanges';
import { stampTime } from '../markdown/dates';

export const DONE_STAMP = '✓';
export const CANCELED_STAMP = '✗';

const DATE = String.raw`\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2})?`;
const STAMP = new RegExp(`[◷✓✗]${DATE}`, 'g');
const CLOSED_STAMP = new RegExp(String.raw`(?:^|\s)[✓✗]${DATE}(?=\s|$)`, 'g');

/**
 * Removes the closed stamps of the task item at `itemPos` (with the blank
 * before each) and, with a symbol, puts a fresh one at the end of its first
 * paragraph. The space before the new stamp is left out in an empty
 * paragraph unless `space` asks for it.
 */
export function rewriteClosedStamps(tr: Transaction, itemPos: number, symbol: string | null, space = false): void {
  const item = tr.doc.nodeAt(itemPos);
  const para = item?.firstChild;
  if (!para || para.type.name !== 'paragraph') return;
  const start = itemPos + 2;
  const found: { from: number; to: number }[] = [];
  para.forEach((child, offset) => {
    if (!child.isText) return;
    for (const m of child.text!.matchAll(CLOSED_STAMP)) {
      found.push({ from: start + offset + m.index!, to: start + offset + m.index! + m[0].length });
    }
  });
  for (let i = found.length - 1; i >= 0; i--) tr.delete(found[i].from, found[i].to);
  if (!symbol) return;
  const now = tr.doc.nodeAt(itemPos)!.firstChild!;
  const end = start + now.content.size;
  const text = `${space || now.content.size > 0 ? ' ' : ''}${symbol}${stampTime()}`;
  // Plain text: the marks of the text before it do not carry over.
  tr.insert(end, tr.doc.type.schema.text(text));
}

function stampsIn(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos, parent) => {
    if (node.isTextblock) {
      if (node.type.name !== 'paragraph' || parent?.type.name !== 'taskItem') return false;
      node.forEach((child, offset) => {
        if (!child.isText) return;
        for (const m of child.text!.matchAll(STAMP)) {
          const at = pos + 1 + offset + m.index!;
          out.push(Decoration.inline(at, at + m[0].length, { class: 'task-stamp' }));
        }
      });
      return false;
    }
    return true;
  });
  return out;
}

const stampsKey = new PluginKey<DecorationSet>('taskStamps');

/** Draws every stamp of a task's text faint and small ("task-stamp"). */
export function taskStampsPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: stampsKey,
    state: {
      init: (_config, state) => DecorationSet.create(state.doc, stampsIn(state.doc, 0, state.doc.content.size)),
      apply: (tr, old) => refreshDecorations(old, tr, stampsIn),
    },
    props: { decorations: (state) => stampsKey.getState(state) },
  });
}
