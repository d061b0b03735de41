// The drawn selection: one strip per line of selected text, whose edges
// glide on springs when the selection changes; a line added grows out of
// its neighbour and a line dropped folds into the nearest remaining one.
// Falls back to the browser's own selection for what it does not draw
// (node selections, very long selections, reduced motion).
import type { Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { prefersReducedMotion } from '../../../components/motion';
import { FrameLoop } from './frameLoop';
import { springStep } from './smoothScroll';
import './cursorMotion.css';

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface LineRect extends Rect {
  lineHeight: number;
}

type Edge = 'top' | 'bottom' | 'left' | 'right';
const EDGES: Edge[] = ['top', 'bottom', 'left', 'right'];

interface Strip {
  el: HTMLElement;
  value: Rect;
  velocity: Rect;
  target: Rect;
  leaving: boolean;
}

const OMEGA = (2 * Math.PI) / 0.16;
const MAX_POSITIONS = 40_000;
const MAX_TEXT_NODES = 800;

/** Rectangles of selected text grouped into lines, each at least its line height tall, overlaps split in the middle. */
export function groupLines(rects: readonly LineRect[]): LineRect[] {
  const sorted = [...rects].sort((a, b) => a.top - b.top || a.left - b.left);
  const lines: LineRect[] = [];
  for (const r of sorted) {
    const h = r.bottom - r.top;
    const line = lines.find(
      (l) => Math.min(l.bottom, r.bottom) - Math.max(l.top, r.top) > Math.min(h, l.bottom - l.top) / 2,
    );
    if (line) {
      line.top = Math.min(line.top, r.top);
      line.bottom = Math.max(line.bottom, r.bottom);
      line.left = Math.min(line.left, r.left);
      line.right = Math.max(line.right, r.right);
      line.lineHeight = Math.max(line.lineHeight, r.lineHeight);
    } else {
      lines.push({ ...r });
    }
  }
  lines.sort((a, b) => a.top - b.top);
  for (const l of lines) {
    const h = l.bottom - l.top;
    if (h < l.lineHeight) {
      const middle = (l.top + l.bottom) / 2;
      l.top = middle - l.lineHeight / 2;
      l.bottom = middle + l.lineHeight / 2;
    }
  }
  for (let i = 1; i < lines.length; i++) {
    const a = lines[i - 1];
    const b = lines[i];
    if (a.bottom > b.top) {
      const middle = (a.bottom + b.top) / 2;
      a.bottom = middle;
      b.top = middle;
    }
  }
  return lines;
}

/** Where an old strip that no longer has a line goes: flat, onto the nearest new line's top or bottom edge. */
export function leavingTarget(strip: Rect, lines: readonly Rect[]): Rect | null {
  let best: Rect | null = null;
  let bestDistance = Infinity;
  const middle = (strip.top + strip.bottom) / 2;
  for (const l of lines) {
    const d = Math.abs((l.top + l.bottom) / 2 - middle);
    if (d < bestDistance) {
      bestDistance = d;
      best = l;
    }
  }
  if (!best) return null;
  const y = middle < (best.top + best.bottom) / 2 ? best.top : best.bottom;
  return { top: y, bottom: y, left: best.left, right: best.right };
}

export class SelectionMotion {
  readonly el: HTMLElement;
  private strips: Strip[] = [];
  private doc: PMNode | null = null;
  private shown = false;
  private destroyed = false;
  private readonly loop = new FrameLoop((dt) => this.step(dt));
  private readonly lineHeights = new WeakMap<Element, number>();
  private readonly resize: ResizeObserver | null;
  private readonly off: (() => void)[] = [];

  constructor(
    private readonly view: EditorView,
    private readonly layer: HTMLElement,
  ) {
    this.el = document.createElement('div');
    this.el.className = 'selection-motion';
    this.el.setAttribute('aria-hidden', 'true');
    layer.append(this.el);
    const on = (target: HTMLElement, type: string, fn: () => void, capture = false) => {
      target.addEventListener(type, fn, capture);
      this.off.push(() => target.removeEventListener(type, fn, capture));
    };
    on(view.dom, 'focus', () => this.sync());
    on(view.dom, 'blur', () => this.sync());
    // Code blocks and tables scroll sideways inside the editor.
    on(view.dom, 'scroll', () => this.shown && this.sync(true), true);
    this.resize = typeof ResizeObserver === 'function' ? new ResizeObserver(() => this.shown && this.sync(true)) : null;
    this.resize?.observe(view.dom);
    this.sync(true);
  }

  /** The strips drawn now (their targets), for tests and the curious. */
  get lines(): Rect[] {
    return this.shown ? this.strips.filter((s) => !s.leaving).map((s) => ({ ...s.target })) : [];
  }

  sync(force = false): void {
    if (this.destroyed) return;
    const { view } = this;
    const docChanged = this.doc !== view.state.doc;
    this.doc = view.state.doc;
    const sel = view.state.selection;
    let lines: LineRect[] | null = [];
    let gaveUp = false;
    if (!sel.empty && view.hasFocus()) {
      const drawable =
        (sel instanceof TextSelection || sel instanceof AllSelection) &&
        !prefersReducedMotion() &&
        sel.to - sel.from <= MAX_POSITIONS;
      lines = drawable ? this.measure(sel.from, sel.to) : null;
      gaveUp = lines === null;
    }
    if (!lines || lines.length === 0) return this.hide(docChanged || gaveUp);
    if (!view.dom.classList.contains('selection-drawn')) view.dom.classList.add('selection-drawn');
    if (!this.shown || force) {
      this.place(lines);
      this.shown = true;
      this.el.classList.add('is-shown');
      return;
    }
    this.retarget(lines);
  }

  destroy(): void {
    this.destroyed = true;
    this.loop.stop();
    this.resize?.disconnect();
    for (const off of this.off.splice(0)) off();
    this.view.dom.classList.remove('selection-drawn');
    this.el.remove();
  }

  private hide(atOnce: boolean) {
    if (!this.shown) return;
    this.view.dom.classList.remove('selection-drawn');
    this.shown = false;
    if (atOnce) {
      // No fade for one frame: the text under the strips just changed.
      this.el.classList.add('no-transition');
      requestAnimationFrame(() => this.el.classList.remove('no-transition'));
    }
    this.el.classList.remove('is-shown');
  }

  // Line rectangles of the selected text, relative to the layer; null to leave it to the browser.
  private measure(from: number, to: number): LineRect[] | null {
    const { view } = this;
    let range: Range;
    try {
      const start = view.domAtPos(from);
      const end = view.domAtPos(to);
      range = document.createRange();
      range.setStart(start.node, start.offset);
      range.setEnd(end.node, end.offset);
    } catch {
      return null;
    }
    const root = range.commonAncestorContainer;
    const walker = document.createTreeWalker(
      root.nodeType === Node.TEXT_NODE ? root.parentNode! : root,
      NodeFilter.SHOW_TEXT,
    );
    const origin = this.layer.getBoundingClientRect();
    const rects: LineRect[] = [];
    let visited = 0;
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const text = n as Text;
      if (!range.intersectsNode(text)) {
        if (range.comparePoint(text, 0) > 0) break;
        continue;
      }
      if (++visited > MAX_TEXT_NODES) return null;
      const part = document.createRange();
      part.setStart(text, text === range.startContainer ? range.startOffset : 0);
      part.setEnd(text, text === range.endContainer ? range.endOffset : text.length);
      const parent = text.parentElement;
      const clip = parent?.closest('pre, .tableWrapper')?.getBoundingClientRect();
      const lineHeight = parent ? this.lineHeightOf(parent) : 0;
      for (const r of part.getClientRects()) {
        const left = clip ? Math.max(r.left, clip.left) : r.left;
        const right = clip ? Math.min(r.right, clip.right) : r.right;
        if (right - left < 0.5 || r.height < 0.5) continue;
        rects.push({
          top: r.top - origin.top,
          bottom: r.bottom - origin.top,
          left: left - origin.left,
          right: right - origin.left,
          lineHeight,
        });
      }
    }
    return groupLines(rects);
  }

  private lineHeightOf(el: Element): number {
    let h = this.lineHeights.get(el);
    if (h === undefined) {
      const style = getComputedStyle(el);
      const line = parseFloat(style.lineHeight);
      const font = parseFloat(style.fontSize);
      h = Number.isFinite(line) ? line : Number.isFinite(font) ? 1.2 * font : 0;
      this.lineHeights.set(el, h);
    }
    return h;
  }

  private newStrip(from: Rect, target: Rect): Strip {
    const el = document.createElement('div');
    el.className = 'selection-strip';
    this.el.append(el);
    return {
      el,
      value: { ...from },
      velocity: { top: 0, bottom: 0, left: 0, right: 0 },
      target: { ...target },
      leaving: false,
    };
  }

  private place(lines: LineRect[]) {
    this.loop.stop();
    for (const s of this.strips) s.el.remove();
    this.strips = lines.map((l) => this.newStrip(l, l));
    for (const s of this.strips) draw(s);
  }

  private retarget(lines: LineRect[]) {
    const old = this.strips.filter((s) => !s.leaving);
    const matched = new Set<Strip>();
    const next: Strip[] = [];
    for (const line of lines) {
      const same = old.find(
        (s) =>
          !matched.has(s) && Math.abs(s.target.top - line.top) <= 2 && Math.abs(s.target.bottom - line.bottom) <= 2,
      );
      if (same) {
        matched.add(same);
        same.target = { ...line };
        next.push(same);
        continue;
      }
      const middle = (line.top + line.bottom) / 2;
      let nearest: Strip | null = null;
      for (const s of old) {
        if (
          !nearest ||
          Math.abs((s.value.top + s.value.bottom) / 2 - middle) <
            Math.abs((nearest.value.top + nearest.value.bottom) / 2 - middle)
        )
          nearest = s;
      }
      next.push(this.newStrip(nearest ? nearest.value : line, line));
    }
    for (const s of this.strips) {
      if (matched.has(s)) continue;
      if (!s.leaving) {
        const target = leavingTarget(s.value, lines);
        if (target) s.target = target;
        s.leaving = true;
        s.el.classList.add('is-leaving');
      }
      next.push(s);
    }
    this.strips = next;
    this.loop.start();
  }

  private step(dt: number): boolean {
    if (this.destroyed) return false;
    let moving = false;
    this.strips = this.strips.filter((s) => {
      let settled = true;
      for (const e of EDGES) {
        const [v, vel] = springStep(s.value[e], s.velocity[e], s.target[e], OMEGA, dt);
        if (Math.abs(v - s.target[e]) < 0.5 && Math.abs(vel) < 12) {
          s.value[e] = s.target[e];
          s.velocity[e] = 0;
        } else {
          s.value[e] = v;
          s.velocity[e] = vel;
          settled = false;
        }
      }
      if (s.leaving && settled) {
        s.el.remove();
        return false;
      }
      draw(s);
      moving ||= !settled;
      return true;
    });
    return moving || this.strips.some((s) => s.leaving);
  }
}

function draw(s: Strip) {
  const { left, top, right, bottom } = s.value;
  s.el.style.transform = `translate(${left}px, ${top}px)`;
  s.el.style.width = `${Math.max(0, right - left)}px`;
  s.el.style.height = `${Math.max(0, bottom - top)}px`;
}
