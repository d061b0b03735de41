// The caret across a swap of the whole content (a reload, a merge): it
// goes back into the block with the same text nearest to where it was, at
// the same offset, so typing carries on where it left off.
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';

export interface KeptCaret {
  index: number;
  text: string;
  offset: number;
}

export function rememberCaret(doc: PMNode, pos: number): KeptCaret | null {
  if (doc.childCount === 0) return null;
  const index = Math.min(doc.resolve(Math.min(pos, doc.content.size)).index(0), doc.childCount - 1);
  let start = 0;
  for (let i = 0; i < index; i++) start += doc.child(i).nodeSize;
  return { index, text: doc.child(index).textContent, offset: pos - start };
}

// The block to go back to: the same text nearest the old index (the first
// on ties), else the old index clamped to the last block.
export function caretBlock(doc: PMNode, kept: KeptCaret): number {
  let best = -1;
  for (let i = 0; i < doc.childCount; i++) {
    if (doc.child(i).textContent !== kept.text) continue;
    if (best < 0 || Math.abs(i - kept.index) < Math.abs(best - kept.index)) best = i;
  }
  return best >= 0 ? best : Math.min(kept.index, doc.childCount - 1);
}

export function restoreCaret(editor: Editor, kept: KeptCaret | null): void {
  const doc = editor.state.doc;
  if (!kept || doc.childCount === 0) return;
  const index = caretBlock(doc, kept);
  let start = 0;
  for (let i = 0; i < index; i++) start += doc.child(i).nodeSize;
  const size = doc.child(index).nodeSize;
  const pos = Math.max(start + 1, Math.min(start + kept.offset, start + size - 1));
  const tr = editor.state.tr.setSelection(TextSelection.near(doc.resolve(pos)));
  tr.setMeta('addToHistory', false);
  editor.view.dispatch(tr);
}
