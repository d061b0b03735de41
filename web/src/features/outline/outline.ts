// The outline of a rendered note, the rail's tick sizes, the caret's line
// and column in the rich document, and the rail's tick sound.
import { getChangedRanges } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

export interface OutlineItem {
  key: string;
  text: string;
  level: number;
}

// The h1, h2 and h3 of the note with their elements. Read from the document,
// not the page, whose formulas and highlighted code hold thousands of
// elements a query would walk at every keystroke. The headings at the top
// level are paired in order with the heading elements among the editor's
// children: a look-up of each from its position walks the blocks before it,
// which for every heading of a long note adds up to the note times its
// headings.
export function outlineOf(view: EditorView): { items: OutlineItem[]; elements: HTMLElement[] } {
  const items: OutlineItem[] = [];
  const elements: HTMLElement[] = [];
  const { doc } = view.state;
  let topHeadings = 0;
  doc.forEach((node) => {
    if (node.type.name === 'heading') topHeadings++;
  });
  const shown = [...view.dom.children].filter((el) => /^H[1-6]$/.test(el.tagName));
  const paired = shown.length === topHeadings;
  let next = 0;
  doc.descendants((node, pos, parent) => {
    if (!node.isTextblock) return true;
    const level = Number(node.attrs.level);
    const heading = node.type.name === 'heading';
    const own = heading && parent === doc && paired ? shown[next++] : undefined;
    if (heading && level >= 1 && level <= 3) {
      const text = node.textContent.trim();
      const el = own?.tagName === `H${level}` ? own : view.nodeDOM(pos);
      if (text && el instanceof HTMLElement) {
        items.push({ key: `${items.length}:${level}:${text}`, text, level });
        elements.push(el);
      }
    }
    return false;
  });
  return { items, elements };
}

// Whether an edit reached a heading: one written in, made, removed or
// turned into another block. Looked at only where the edit changed the
// document, before and after it, so a key typed in a paragraph of a long
// note costs no walk over the note.
export function touchesHeadings(tr: Transaction): boolean {
  if (!tr.docChanged) return false;
  const headingIn = (doc: PmNode, from: number, to: number) => {
    let found = false;
    doc.nodesBetween(from, to, (node) => {
      if (found) return false;
      if (node.type.name === 'heading') found = true;
      return !found && !node.isTextblock;
    });
    return found;
  };
  return getChangedRanges(tr).some(
    ({ oldRange, newRange }) =>
      headingIn(tr.before, oldRange.from, oldRange.to) || headingIn(tr.doc, newRange.from, newRange.to),
  );
}

export function sameOutline(a: OutlineItem[], b: OutlineItem[]): boolean {
  return (
    a.length === b.length && a.every((x, i) => x.key === b[i].key && x.text === b[i].text && x.level === b[i].level)
  );
}

export function tickHeight(viewportHeight: number, count: number): number {
  return Math.min(14, Math.max(8, (viewportHeight * 0.7) / Math.max(1, count)));
}

// Width, height and colour of a tick by its distance from the hovered one.
export function tickLook(
  index: number,
  hovered: number | null,
  active: boolean,
): { width: number; height: number; tone: string } {
  if (hovered === null)
    return active ? { width: 10, height: 2, tone: 'ink' } : { width: 10, height: 1, tone: 'muted-60' };
  const d = Math.abs(index - hovered);
  if (d === 0) return { width: 28, height: 2, tone: 'ink' };
  if (d === 1) return { width: 20, height: 1, tone: 'muted-75' };
  if (d === 2) return { width: 12, height: 1, tone: 'muted-55' };
  return { width: 10, height: 1, tone: 'faint-55' };
}

export function railRight(paneWidth: number): number {
  return Math.max(36, (paneWidth - 1200) / 2 + 36);
}

// The last heading whose top is at or above the pane's top plus 120 px;
// the first when none is.
export function activeIndex(tops: number[], paneTop: number): number {
  let at = 0;
  tops.forEach((top, i) => {
    if (top <= paneTop + 120) at = i;
  });
  return at;
}

function linesIn(block: PmNode, upTo?: number): number {
  let breaks = 0;
  block.forEach((child, offset) => {
    if (upTo !== undefined && offset >= upTo) return;
    if (child.type.name === 'hardBreak') breaks++;
  });
  return breaks;
}

// Line and column of the caret, counting the text blocks of the document
// (a hard break ends a line); null when the caret is in no text block.
export function caretPosition(state: EditorState): { line: number; col: number } | null {
  const $head = state.selection.$head;
  const block = $head.parent;
  if (!block.isTextblock) return null;
  const blockStart = $head.start();
  let line = 1;
  let done = false;
  state.doc.descendants((node, pos) => {
    if (done) return false;
    if (pos + 1 === blockStart && node === block) {
      done = true;
      return false;
    }
    if (node.isTextblock) {
      line += 1 + linesIn(node);
      return false;
    }
    return true;
  });
  const offset = $head.parentOffset;
  line += linesIn(block, offset);
  let seen = 0;
  block.forEach((child, childOffset) => {
    if (childOffset < offset && child.type.name === 'hardBreak') seen = childOffset + 1;
  });
  return { line, col: offset - seen + 1 };
}

let audio: AudioContext | null = null;
let lastTick = 0;

export function playTick(now = performance.now()): boolean {
  if (now - lastTick < 24) return false;
  lastTick = now;
  try {
    audio ??= new AudioContext();
    const ctx = audio;
    const play = () => {
      const t0 = ctx.currentTime;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.setValueAtTime(1650, t0);
      osc.frequency.exponentialRampToValueAtTime(1180, t0 + 0.026);
      gain.gain.setValueAtTime(0.0001, t0);
      gain.gain.exponentialRampToValueAtTime(0.018, t0 + 0.002);
      gain.gain.exponentialRampToValueAtTime(0.0001, t0 + 0.028);
      osc.connect(gain).connect(ctx.destination);
      osc.start(t0);
      osc.stop(t0 + 0.03);
    };
    if (ctx.state === 'suspended') void ctx.resume().then(play, () => {});
    else play();
  } catch {
    // No audio here: the rail works without its sound.
  }
  return true;
}
