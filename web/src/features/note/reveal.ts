import type { Editor } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

// Finding a line or heading that another view asked for in the rendered
// note, bringing it into view and flashing it.

const norm = (s: string) => s.replace(/\s+/g, ' ').trim().toLowerCase();

export const FLASH_MS = 1600;
const BLOCKS = 'p, h1, h2, h3, h4, h5, h6, pre, td, th';

// The whole text, then its first and its last 24 characters, each only when
// at least min(length, 4) long.
export function revealCandidates(text: string): string[] {
  const n = norm(text);
  if (n === '') return [];
  const least = Math.min(n.length, 4);
  const out = [n, n.slice(0, 24).trim(), n.slice(-24).trim()].filter((c) => c.length >= least);
  return [...new Set(out)];
}

export function findTextBlock(root: HTMLElement, text: string): HTMLElement | null {
  const blocks = [...root.querySelectorAll<HTMLElement>(BLOCKS)].map((el) => ({
    el,
    text: norm(el.textContent ?? ''),
  }));
  for (const c of revealCandidates(text)) {
    const hit = blocks.find((b) => b.text.includes(c));
    if (hit) return hit.el;
  }
  return null;
}

export function findHeading(root: HTMLElement, heading: string): HTMLElement | null {
  const want = norm(heading);
  return [...root.querySelectorAll<HTMLElement>('h1, h2, h3')].find((h) => norm(h.textContent ?? '') === want) ?? null;
}

const timers = new WeakMap<object, ReturnType<typeof setTimeout>>();

// The editor redraws a block whose attributes change behind its back, so
// inside it the flash is a decoration.
const flashKey = new PluginKey<DecorationSet>('revealFlash');
const flashPlugin = new Plugin<DecorationSet>({
  key: flashKey,
  state: {
    init: () => DecorationSet.empty,
    apply(tr, set) {
      const at = tr.getMeta(flashKey) as { from: number; to: number } | null | undefined;
      if (at === null) return DecorationSet.empty;
      if (at) return DecorationSet.create(tr.doc, [Decoration.node(at.from, at.to, { class: 'reveal-flash' })]);
      return set.map(tr.mapping, tr.doc);
    },
  },
  props: { decorations: (state) => flashKey.getState(state) },
});

export function flashInEditor(editor: Editor, el: HTMLElement): boolean {
  const view = editor.view;
  if (editor.isDestroyed || !view.dom.contains(el)) return false;
  if (!flashKey.getState(view.state)) editor.registerPlugin(flashPlugin);
  let $pos;
  try {
    $pos = view.state.doc.resolve(view.posAtDOM(el, 0));
  } catch {
    return false;
  }
  if (!$pos.parent.isTextblock || $pos.depth === 0) return false;
  const from = $pos.before($pos.depth);
  const to = from + $pos.parent.nodeSize;
  view.dispatch(view.state.tr.setMeta(flashKey, null).setMeta('addToHistory', false));
  requestAnimationFrame(() => {
    if (editor.isDestroyed) return;
    view.dispatch(view.state.tr.setMeta(flashKey, { from, to }).setMeta('addToHistory', false));
  });
  clearTimeout(timers.get(editor));
  timers.set(
    editor,
    setTimeout(() => {
      if (!editor.isDestroyed) view.dispatch(view.state.tr.setMeta(flashKey, null).setMeta('addToHistory', false));
    }, FLASH_MS),
  );
  return true;
}

export function flash(el: HTMLElement, editor?: Editor | null): void {
  if (editor && flashInEditor(editor, el)) return;
  clearTimeout(timers.get(el));
  el.classList.remove('reveal-flash');
  // Restarts the animation when the block is still flashing.
  void el.offsetWidth;
  el.classList.add('reveal-flash');
  timers.set(
    el,
    setTimeout(() => el.classList.remove('reveal-flash'), FLASH_MS),
  );
}

// Puts the block's top `offset` px below the scroller's top, or its middle
// at the scroller's middle when no offset is given.
export function scrollToBlock(scroller: HTMLElement, el: HTMLElement, offset?: number): void {
  const box = el.getBoundingClientRect();
  const frame = scroller.getBoundingClientRect();
  const delta =
    offset === undefined ? box.top + box.height / 2 - (frame.top + frame.height / 2) : box.top - frame.top - offset;
  scroller.scrollTop += delta;
}
