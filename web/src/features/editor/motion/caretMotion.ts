// The drawn caret: a four-cornered shape over the text whose corners glide
// to each new caret position on springs, the leading corner last, so a jump
// stretches the shape and a typed character just steps. Drawing only: the
// document and the real selection are never touched.
import type { EditorView } from '@tiptap/pm/view';
import { prefersReducedMotion } from '../../../components/motion';
import { FrameLoop } from './frameLoop';
import './cursorMotion.css';

export interface CaretBox {
  left: number;
  top: number;
  height: number;
  width: number;
}

interface Axis {
  offset: number;
  velocity: number;
}

interface Corner {
  x: number;
  y: number;
  tx: number;
  ty: number;
  ax: Axis;
  ay: Axis;
  settle: number;
}

const SVG = 'http://www.w3.org/2000/svg';
// How far apart (px) corners may be from moving as one to be moved as one.
const RIGID_PX = 0.25;
// Top-left, top-right, bottom-right, bottom-left, as parts of the caret box.
export const CORNERS: readonly [number, number][] = [
  [-0.5, -0.5],
  [0.5, -0.5],
  [0.5, 0.5],
  [-0.5, 0.5],
];

export function cornersOf(box: CaretBox): [number, number][] {
  return CORNERS.map(([rx, ry]) => [box.left + (rx + 0.5) * box.width, box.top + (ry + 0.5) * box.height]);
}

/**
 * The settle time of each corner for a move by (dx, dy): a short step on the
 * line moves them together; otherwise the corners pointing the way of the
 * move arrive last.
 */
export function settleTimes(dx: number, dy: number): number[] {
  if (Math.abs(dx) <= 14 && Math.abs(dy) < 0.5) return [0.04, 0.04, 0.04, 0.04];
  const len = Math.hypot(dx, dy);
  const order = CORNERS.map(([rx, ry], i) => ({ i, dot: len > 0 ? (rx * dx + ry * dy) / len : 0 }));
  // A stable sort keeps corner order among equals (and for a null move).
  order.sort((a, b) => b.dot - a.dot);
  const byRank = [0.1, 0.065, 0.03, 0.03];
  const out = [0, 0, 0, 0];
  order.forEach(({ i }, rank) => (out[i] = byRank[rank]));
  return out;
}

/** One step of an axis spring with settle time `settle`; at rest once under 0.01 px. */
export function stepAxis(a: Axis, settle: number, dt: number): Axis {
  if (!(settle > 0)) return { offset: 0, velocity: 0 };
  const w = 4 / settle;
  const r = a.offset * w + a.velocity;
  const e = Math.exp(-w * dt);
  const offset = (a.offset + r * dt) * e;
  const velocity = e * (r - w * (a.offset + r * dt));
  if (!Number.isFinite(offset) || !Number.isFinite(velocity) || Math.abs(offset) < 0.01)
    return { offset: 0, velocity: 0 };
  return { offset, velocity };
}

/** A closed path through the points with each corner rounded by `radius`. */
export function roundedPath(points: readonly [number, number][], radius: number): string {
  const f = (n: number) => n.toFixed(2);
  const n = points.length;
  let d = '';
  for (let i = 0; i < n; i++) {
    const [px, py] = points[(i + n - 1) % n];
    const [cx, cy] = points[i];
    const [nx, ny] = points[(i + 1) % n];
    const inLen = Math.hypot(cx - px, cy - py);
    const outLen = Math.hypot(nx - cx, ny - cy);
    const a = inLen > 0 ? Math.min(radius / inLen, 0.5) : 0;
    const b = outLen > 0 ? Math.min(radius / outLen, 0.5) : 0;
    const sx = cx + (px - cx) * a;
    const sy = cy + (py - cy) * a;
    const ex = cx + (nx - cx) * b;
    const ey = cy + (ny - cy) * b;
    d += `${i === 0 ? 'M' : 'L'}${f(sx)} ${f(sy)}Q${f(cx)} ${f(cy)} ${f(ex)} ${f(ey)}`;
  }
  return `${d}Z`;
}

export class CaretMotion {
  readonly svg: SVGSVGElement;
  private readonly path: SVGPathElement;
  private readonly corners: Corner[] = CORNERS.map(() => ({
    x: 0,
    y: 0,
    tx: 0,
    ty: 0,
    ax: { offset: 0, velocity: 0 },
    ay: { offset: 0, velocity: 0 },
    settle: 0.1,
  }));
  private radius = 0;
  private visible = false;
  private composing = false;
  private destroyed = false;
  private pos: number | null = null;
  private box: CaretBox | null = null;
  private width = 0;
  private shape = '';
  private drawnShape: number[] = [];
  private drawnRadius = -1;
  private readonly loop = new FrameLoop((dt) => this.step(dt));
  private readonly resize: ResizeObserver | null;
  private readonly off: (() => void)[] = [];

  constructor(
    private readonly view: EditorView,
    private readonly layer: HTMLElement,
  ) {
    this.svg = document.createElementNS(SVG, 'svg');
    this.svg.setAttribute('class', 'cursor-motion');
    this.svg.setAttribute('aria-hidden', 'true');
    this.path = document.createElementNS(SVG, 'path');
    this.svg.append(this.path);
    this.svg.style.display = 'none';
    layer.append(this.svg);
    // The browser's caret stays hidden while this one is in use, not only
    // while it is drawn: `caret-color` is inherited, so each change of it
    // restyles every element of the note (some 50 ms at 2,000 lines), and a
    // blurred editor or a range selection shows no caret anyway. Set before
    // a freshly loaded note is first styled.
    view.dom.classList.add('caret-hidden');
    const on = <K extends keyof HTMLElementEventMap>(target: HTMLElement, type: K, fn: () => void) => {
      target.addEventListener(type, fn);
      this.off.push(() => target.removeEventListener(type, fn));
    };
    on(view.dom, 'compositionstart', () => {
      this.composing = true;
      this.hide(true);
    });
    on(view.dom, 'compositionend', () => {
      this.composing = false;
      this.sync(true);
    });
    on(view.dom, 'focus', () => this.sync());
    on(view.dom, 'blur', () => this.hide());
    // The observer's first report, after the first layout, places the
    // caret: a measure here would lay out a freshly loaded note before the
    // browser's own frame does.
    this.resize =
      typeof ResizeObserver === 'function'
        ? new ResizeObserver((entries) => {
            const entry = entries[entries.length - 1];
            const w = entry?.borderBoxSize?.[0]?.inlineSize ?? view.dom.getBoundingClientRect().width;
            if (Math.abs(w - this.width) > 0.5) {
              this.width = w;
              this.sync(true);
            }
          })
        : null;
    this.resize?.observe(view.dom);
    // Text set in a font that arrives later moves: the caret follows. (The
    // `ready` promise is not asked for: its getter brings the page's style
    // up to date, on the way to the first frame.)
    const fonts = document.fonts as FontFaceSet | undefined;
    if (fonts?.addEventListener) {
      const loaded = () => this.sync(true);
      fonts.addEventListener('loadingdone', loaded);
      this.off.push(() => fonts.removeEventListener('loadingdone', loaded));
    }
    if (!this.resize) this.sync(true);
  }

  /** Where the caret is drawn now, or null when it is not. */
  get current(): CaretBox | null {
    return this.visible ? this.box : null;
  }

  sync(force = false): void {
    if (this.destroyed) return;
    const { view } = this;
    const sel = view.state.selection;
    if (this.composing || view.composing) return this.hide(true);
    if (!view.hasFocus() || !sel.empty) return this.hide();
    const box = this.measure(sel.head);
    if (!box) return this.hide(true);
    const first = !this.visible || this.box === null;
    // Looked at first: writing the class each time would be a mutation per keystroke.
    if (!view.dom.classList.contains('caret-hidden')) view.dom.classList.add('caret-hidden');
    if (first) this.svg.style.display = '';
    this.visible = true;
    // Reduced motion: the caret goes straight to its place.
    if (force || first || prefersReducedMotion()) return this.snap(sel.head, box);
    if (sel.head !== this.pos) {
      this.retarget(box);
      this.pos = sel.head;
      this.box = box;
      this.loop.start();
      return;
    }
    const old = this.box!;
    if (
      Math.abs(old.left - box.left) > 0.01 ||
      Math.abs(old.top - box.top) > 0.01 ||
      Math.abs(old.height - box.height) > 0.01 ||
      Math.abs(old.width - box.width) > 0.01
    ) {
      this.snap(sel.head, box);
    }
  }

  destroy(): void {
    this.destroyed = true;
    this.loop.stop();
    this.resize?.disconnect();
    for (const off of this.off.splice(0)) off();
    this.view.dom.classList.remove('caret-hidden');
    this.svg.remove();
  }

  private measure(head: number): CaretBox | null {
    const { view } = this;
    let at: { left: number; top: number; bottom: number };
    try {
      at = view.coordsAtPos(head);
    } catch {
      return null;
    }
    const origin = this.layer.getBoundingClientRect();
    const h = at.bottom - at.top;
    const block = getComputedStyle(this.layer).getPropertyValue('--caret-block').trim() === '1';
    let box: CaretBox;
    if (block) {
      this.radius = 2;
      let width = Math.round(0.55 * h);
      if (head < view.state.doc.content.size) {
        try {
          const next = view.coordsAtPos(head + 1);
          const dx = next.left - at.left;
          if (Math.abs(next.top - at.top) < h / 2 && dx > 1 && dx < 2.5 * h) width = dx;
        } catch {
          // the rounded width holds
        }
      }
      box = { left: at.left - origin.left, top: at.top - origin.top, height: h, width };
    } else {
      this.radius = 0;
      box = { left: at.left - origin.left - 1, top: at.top - origin.top, height: h, width: 2 };
    }
    if (![box.left, box.top, box.height, box.width].every(Number.isFinite) || h <= 1 || h > 240) return null;
    return box;
  }

  // `native`: the browser's caret shows instead (while composing, or where
  // this one cannot be placed).
  private hide(native = false) {
    this.loop.stop();
    if (native) this.view.dom.classList.remove('caret-hidden');
    if (!this.visible) return;
    this.visible = false;
    this.svg.style.display = 'none';
    this.svg.classList.remove('is-moving');
  }

  private snap(pos: number, box: CaretBox) {
    cornersOf(box).forEach(([x, y], i) => {
      const c = this.corners[i];
      c.x = c.tx = x;
      c.y = c.ty = y;
      c.ax = { offset: 0, velocity: 0 };
      c.ay = { offset: 0, velocity: 0 };
    });
    this.pos = pos;
    this.box = box;
    this.loop.stop();
    this.draw(false);
  }

  private retarget(box: CaretBox) {
    const old = this.box!;
    const settle = settleTimes(box.left - old.left, box.top - old.top);
    cornersOf(box).forEach(([x, y], i) => {
      const c = this.corners[i];
      c.tx = x;
      c.ty = y;
      c.settle = settle[i];
      c.ax = { offset: x - c.x, velocity: 0 };
      c.ay = { offset: y - c.y, velocity: 0 };
    });
    this.keepShape();
  }

  // Corners on one spring that are a hair from moving as one (a stretch all
  // but settled when the next key comes) move as one: the shape then stays
  // as it is and each frame of the glide only moves it, without drawing the
  // path again (a layout and a paint a frame, all through typing).
  private keepShape() {
    const [first, ...rest] = this.corners;
    const one = rest.every(
      (c) =>
        c.settle === first.settle &&
        Math.abs(c.ax.offset - first.ax.offset) < RIGID_PX &&
        Math.abs(c.ay.offset - first.ay.offset) < RIGID_PX,
    );
    if (!one) return;
    for (const c of rest) {
      c.ax = { ...first.ax };
      c.ay = { ...first.ay };
      c.x = c.tx - c.ax.offset;
      c.y = c.ty - c.ay.offset;
    }
  }

  private step(dt: number): boolean {
    if (this.destroyed || !this.visible) return false;
    let moving = false;
    for (const c of this.corners) {
      c.ax = stepAxis(c.ax, c.settle, dt);
      c.ay = stepAxis(c.ay, c.settle, dt);
      c.x = c.tx - c.ax.offset;
      c.y = c.ty - c.ay.offset;
      moving ||= c.ax.offset !== 0 || c.ay.offset !== 0;
    }
    this.draw(moving);
    return moving;
  }

  // The shape is drawn about its first corner and put in place by a
  // transform: a caret that steps (a typed character) keeps its shape, and
  // a new transform is painted without laying out the page again.
  private draw(moving: boolean) {
    const [ox, oy] = [this.corners[0].x, this.corners[0].y];
    // The path is written out only when the shape changed, not on every
    // frame of a glide that moves it as one.
    const rel = this.corners.flatMap((c) => [c.x - ox, c.y - oy]);
    if (this.radius !== this.drawnRadius || rel.some((v, i) => !(Math.abs(v - this.drawnShape[i]) < 1e-6))) {
      this.drawnShape = rel;
      this.drawnRadius = this.radius;
      const d = roundedPath(
        this.corners.map((c) => [c.x - ox, c.y - oy]),
        this.radius,
      );
      if (d !== this.shape) {
        this.shape = d;
        this.path.setAttribute('d', d);
      }
    }
    this.svg.style.transform = `translate(${ox.toFixed(2)}px, ${oy.toFixed(2)}px)`;
    this.svg.classList.toggle('is-moving', moving);
  }
}
