// One frame of a graph view on a canvas, shared by the full view and the
// local graph: hulls, edges, nodes and labels, with colours that ease
// toward their targets. Returns whether anything is still moving.
import { prefersReducedMotion } from '../../components/motion';
import type { LayoutNode, Tint, Transform, UEdge } from './graphModel';

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export interface Palette {
  ink: Rgb;
  muted: Rgb;
  faint: Rgb;
  line: Rgb;
  bg: Rgb;
  sunken: Rgb;
  groups: Rgb[];
  font: string;
}

const parsed = new Map<string, Rgb>();

// Hexadecimal after an optional "#"; three digits doubled, longer values
// cut to six; anything else is grey.
export function parseColour(value: string): Rgb {
  const key = value.trim();
  const hit = parsed.get(key);
  if (hit) return hit;
  let hex = key.startsWith('#') ? key.slice(1) : key;
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  else if (hex.length > 6) hex = hex.slice(0, 6);
  const out = /^[0-9a-fA-F]{6}$/.test(hex)
    ? { r: parseInt(hex.slice(0, 2), 16), g: parseInt(hex.slice(2, 4), 16), b: parseInt(hex.slice(4, 6), 16) }
    : { r: 128, g: 128, b: 128 };
  parsed.set(key, out);
  return out;
}

export function readPalette(el: Element): Palette {
  const css = getComputedStyle(el);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  const groups: Rgb[] = [];
  for (let i = 1; i <= 4; i++) {
    const g = css.getPropertyValue(`--graph-${i}`).trim();
    if (g) groups.push(parseColour(g));
  }
  return {
    ink: parseColour(v('--ink', '#191919')),
    muted: parseColour(v('--muted', '#6e6e6a')),
    faint: parseColour(v('--faint', '#a3a39e')),
    line: parseColour(v('--line', '#e3e3e0')),
    bg: parseColour(v('--bg', '#fbfbfa')),
    sunken: parseColour(v('--sunken', '#e9e9e6')),
    groups,
    font: v('--font-sans', 'system-ui, sans-serif'),
  };
}

const rgba = (c: Rgb, a: number) => `rgba(${Math.round(c.r)},${Math.round(c.g)},${Math.round(c.b)},${a})`;
// The same colour strings, made once: a large vault's dots would build
// one per dot and frame.
const styles = new Map<number, string>();
function dotStyle(c: Rgb, a: number): string {
  const r = Math.round(c.r);
  const g = Math.round(c.g);
  const b = Math.round(c.b);
  const alpha = Math.round(a * 100);
  const key = ((r * 256 + g) * 256 + b) * 101 + alpha;
  let style = styles.get(key);
  if (style === undefined) {
    if (styles.size > 4096) styles.clear();
    style = `rgba(${r},${g},${b},${alpha / 100})`;
    styles.set(key, style);
  }
  return style;
}
const mix = (a: Rgb, b: Rgb, share: number): Rgb => ({
  r: Math.round(a.r * share + b.r * (1 - share)),
  g: Math.round(a.g * share + b.g * (1 - share)),
  b: Math.round(a.b * share + b.b * (1 - share)),
});

// Moves a tint toward its target; true while it still differs visibly.
export function ease(tint: Tint, to: Rgb, alpha: number, s: number): boolean {
  tint.r += (to.r - tint.r) * s;
  tint.g += (to.g - tint.g) * s;
  tint.b += (to.b - tint.b) * s;
  tint.a += (alpha - tint.a) * s;
  return (
    Math.abs(alpha - tint.a) > 0.01 || Math.abs(to.r - tint.r) + Math.abs(to.g - tint.g) + Math.abs(to.b - tint.b) > 3
  );
}

// Convex hull by the monotone chain, collinear points dropped.
export function convexHull(points: [number, number][]): [number, number][] {
  const p = [...points].sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  if (p.length < 3) return p;
  const cross = (o: number[], a: number[], b: number[]) =>
    (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  const lower: [number, number][] = [];
  for (const q of p) {
    while (lower.length >= 2 && cross(lower[lower.length - 2], lower[lower.length - 1], q) <= 0) lower.pop();
    lower.push(q);
  }
  const upper: [number, number][] = [];
  for (let i = p.length - 1; i >= 0; i--) {
    const q = p[i];
    while (upper.length >= 2 && cross(upper[upper.length - 2], upper[upper.length - 1], q) <= 0) upper.pop();
    upper.push(q);
  }
  return lower.slice(0, -1).concat(upper.slice(0, -1));
}

export interface Frame {
  nodes: LayoutNode[];
  edges: UEdge[];
  byRel: Map<string, LayoutNode>;
  t: Transform;
  width: number;
  height: number;
  hovered: string | null;
  focus: string | null;
  matches: Set<string> | null;
  showIsolated: boolean;
  hulls: boolean;
  alwaysLabelled: Set<string> | null;
  palette: Palette;
  dt: number;
  // Filled with the boxes of the labels this frame drew.
  labelsOut?: LabelBox[];
}

// A label's box on screen: its text box and 2 px around it.
export interface LabelBox {
  text: string;
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

// Labels placed so far, looked up by the 64 px cells each box covers: a
// label that would overlap one of them is not placed.
export class LabelGrid {
  private readonly cells = new Map<string, LabelBox[]>();
  readonly placed: LabelBox[] = [];

  place(box: LabelBox): boolean {
    const keys: string[] = [];
    for (let cx = Math.floor(box.x0 / CELL); cx <= Math.floor(box.x1 / CELL); cx++)
      for (let cy = Math.floor(box.y0 / CELL); cy <= Math.floor(box.y1 / CELL); cy++) keys.push(`${cx},${cy}`);
    const overlaps = (b: LabelBox) => box.x0 < b.x1 && box.x1 > b.x0 && box.y0 < b.y1 && box.y1 > b.y0;
    if (keys.some((k) => this.cells.get(k)?.some(overlaps))) return false;
    for (const k of keys) {
      const list = this.cells.get(k);
      if (list) list.push(box);
      else this.cells.set(k, [box]);
    }
    this.placed.push(box);
    return true;
  }
}

const CELL = 64;

// What the edges of one edge list look like: every edge shares the tint of
// its kind (one-way or mutual) but those that touch or lately touched the
// hovered node, which ease on their own. A tint per edge would cost a
// colour string per edge and frame, far too many for a large vault.
interface EdgeLook {
  byRel: Map<string, LayoutNode>;
  from: (LayoutNode | undefined)[];
  to: (LayoutNode | undefined)[];
  // Edge indexes by the rel of either end.
  at: Map<string, number[]>;
  // The same ends as indexes into `ends` (-1 for none), and the kinds, so
  // that the many edges drawn alike are read from flat arrays.
  ends: LayoutNode[];
  fromAt: Int32Array;
  toAt: Int32Array;
  mutual: Uint8Array;
  kind: [Tint | null, Tint | null];
  own: Map<number, Tint>;
}

const edgeLooks = new WeakMap<UEdge[], EdgeLook>();

function edgeLook(edges: UEdge[], byRel: Map<string, LayoutNode>): EdgeLook {
  let look = edgeLooks.get(edges);
  if (look && look.byRel === byRel) return look;
  const at = new Map<string, number[]>();
  const add = (rel: string, i: number) => {
    const list = at.get(rel);
    if (list) list.push(i);
    else at.set(rel, [i]);
  };
  edges.forEach((e, i) => {
    add(e.from, i);
    if (e.to !== e.from) add(e.to, i);
  });
  const ends = [...byRel.values()];
  const endAt = new Map(ends.map((n, i) => [n, i]));
  const from = edges.map((e) => byRel.get(e.from));
  const to = edges.map((e) => byRel.get(e.to));
  look = {
    byRel,
    from,
    to,
    at,
    ends,
    fromAt: Int32Array.from(from, (n) => (n ? endAt.get(n)! : -1)),
    toAt: Int32Array.from(to, (n) => (n ? endAt.get(n)! : -1)),
    mutual: Uint8Array.from(edges, (e) => (e.mutual ? 1 : 0)),
    kind: look?.kind ?? [null, null],
    own: look?.own ?? new Map(),
  };
  edgeLooks.set(edges, look);
  return look;
}

// Lines stroked alike, one path a width and colour: thousands of strokes
// of one line each would cost most of the frame.
export interface LineGroup {
  readonly width: number;
  readonly style: string;
  readonly path: Path2D;
  count: number;
  add(ax: number, ay: number, bx: number, by: number): void;
}

// Above this many lines wider than a pixel in one picture, they are drawn
// a pixel wide: the rasteriser strokes a hairline about ten times faster
// than a wider line, which on a vault of 200,000 links is the difference
// between a tenth of a second and several. Above ROUND_ENDS_LIMIT lines in
// all, their ends are square, which halves the cost again; the round end
// of a line that thin lies under its note's dot anyway.
export const WIDE_LINES_LIMIT = 2500;
export const ROUND_ENDS_LIMIT = 20_000;

export class LineBatches {
  private readonly groups = new Map<string, LineGroup>();

  group(width: number, style: string): LineGroup {
    const key = `${width}|${style}`;
    let g = this.groups.get(key);
    if (!g) {
      const path = new Path2D();
      g = {
        width,
        style,
        path,
        count: 0,
        add(ax, ay, bx, by) {
          path.moveTo(ax, ay);
          path.lineTo(bx, by);
          this.count++;
        },
      };
      this.groups.set(key, g);
    }
    return g;
  }

  // Whether the wide lines are drawn thin, and whether ends are square.
  get looks(): { thin: boolean; square: boolean } {
    let wide = 0;
    let all = 0;
    for (const g of this.groups.values()) {
      all += g.count;
      if (g.width > 1) wide += g.count;
    }
    return { thin: wide > WIDE_LINES_LIMIT, square: all > ROUND_ENDS_LIMIT };
  }

  stroke(ctx: CanvasRenderingContext2D): void {
    const { thin, square } = this.looks;
    ctx.lineCap = square ? 'butt' : 'round';
    for (const g of this.groups.values()) {
      if (g.count === 0) continue;
      ctx.lineWidth = thin ? Math.min(1, g.width) : g.width;
      ctx.strokeStyle = g.style;
      ctx.stroke(g.path);
    }
    ctx.lineCap = 'round';
  }
}

export function nodeVisible(n: LayoutNode, showIsolated: boolean): boolean {
  return showIsolated || !n.isolated;
}

export function drawFrame(ctx: CanvasRenderingContext2D, f: Frame): boolean {
  const { t, palette: pal } = f;
  const s = f.dt === 0 ? 1 : 1 - Math.exp(-f.dt / 32);
  let moving = false;
  const dimming = f.hovered !== null || (f.matches !== null && f.matches !== undefined);
  const look = edgeLook(f.edges, f.byRel);
  const neighbours = new Set<string>();
  const hot = new Set<number>(f.hovered === null ? [] : (look.at.get(f.hovered) ?? []));
  for (const i of hot) {
    const e = f.edges[i];
    neighbours.add(e.from === f.hovered ? e.to : e.from);
  }
  const visible = (n: LayoutNode | undefined): n is LayoutNode => !!n && nodeVisible(n, f.showIsolated);
  const sx = (n: LayoutNode) => n.x * t.k + t.x;
  const sy = (n: LayoutNode) => n.y * t.k + t.y;
  const base = (n: LayoutNode): Rgb =>
    n.hue !== null && pal.groups[n.hue] ? pal.groups[n.hue] : n.isolated ? pal.faint : pal.muted;

  ctx.clearRect(0, 0, f.width, f.height);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';

  // Hulls of the folder groups, with their labels kept for later.
  const groupLabels: { text: string; x: number; y: number; alpha: number; size: number }[] = [];
  if (f.hulls) {
    const groups = new Map<string, LayoutNode[]>();
    for (const n of f.nodes) {
      if (!visible(n) || n.group === null) continue;
      if (!groups.has(n.group)) groups.set(n.group, []);
      groups.get(n.group)!.push(n);
    }
    for (const [name, members] of groups) {
      if (members.length < 2) continue;
      const hull = convexHull(members.map((n) => [sx(n), sy(n)]));
      const rmax = Math.max(...members.map((n) => n.r));
      const hue = members[0].hue;
      const colour = hue !== null && pal.groups[hue] ? mix(pal.groups[hue], pal.bg, 0.16) : pal.sunken;
      ctx.beginPath();
      hull.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.closePath();
      ctx.fillStyle = rgba(colour, 1);
      ctx.strokeStyle = rgba(colour, 1);
      ctx.lineWidth = 2 * (rmax + 9);
      ctx.fill();
      ctx.stroke();
      const xs = hull.map((p) => p[0]);
      const top = Math.min(...hull.map((p) => p[1]));
      const w = Math.max(...xs) - Math.min(...xs);
      const alpha = Math.max(0, Math.min(1, (w + 2 * (rmax + 9) - 90) / 60));
      if (alpha > 0.02)
        groupLabels.push({
          text: name,
          x: (Math.max(...xs) + Math.min(...xs)) / 2,
          y: top - (rmax + 9 + 7),
          alpha,
          size: members.length,
        });
    }
  }

  // Edges: the hovered node's last, so they lie on top.
  const kindAlpha = (mutual: boolean) => (dimming ? 0.4 : 1) * (mutual ? 1 : 0.55);
  for (const m of [0, 1] as const) {
    const alpha = kindAlpha(m === 1);
    const tint = (look.kind[m] ??= { ...pal.line, a: alpha });
    if (ease(tint, pal.line, alpha, s)) moving = true;
  }
  for (const i of hot) if (!look.own.has(i)) look.own.set(i, { ...look.kind[f.edges[i].mutual ? 1 : 0]! });
  for (const [i, tint] of look.own) {
    const hovered = hot.has(i);
    const eased = ease(tint, hovered ? pal.muted : pal.line, hovered ? 1 : kindAlpha(f.edges[i].mutual), s);
    if (eased) moving = true;
    else if (!hovered) look.own.delete(i);
  }
  const styleOf = (tint: Tint) => rgba(tint, Math.round(tint.a * 100) / 100);
  const kindStyle = [styleOf(look.kind[0]!), styleOf(look.kind[1]!)];
  const span = pal.muted.r - pal.line.r;
  const shows = (tint: Tint, pass: boolean) =>
    tint.r === pal.line.r ? 0 : span === 0 ? (pass ? 1 : 0) : Math.max(0, Math.min(1, (tint.r - pal.line.r) / span));
  const kindShows = [shows(look.kind[0]!, false), 0];
  const kindWidth = [1, 1.25];
  for (const pass of [false, true]) {
    const lines = new LineBatches();
    const kindLines: (LineGroup | undefined)[] = [undefined, undefined];
    const heads = new Map<string, Path2D>();
    const line = (i: number) => {
      const a = look.from[i];
      const b = look.to[i];
      if (!visible(a) || !visible(b)) return;
      const ax = sx(a);
      const ay = sy(a);
      const bx = sx(b);
      const by = sy(b);
      // Wholly beside the canvas, or shorter than a pixel and under its
      // ends' dots: nothing of it would show.
      if (
        (ax < -2 && bx < -2) ||
        (ax > f.width + 2 && bx > f.width + 2) ||
        (ay < -2 && by < -2) ||
        (ay > f.height + 2 && by > f.height + 2) ||
        Math.abs(bx - ax) + Math.abs(by - ay) < 0.5
      )
        return;
      const e = f.edges[i];
      const own = look.own.size ? look.own.get(i) : undefined;
      const kind = e.mutual ? 1 : 0;
      const group = own
        ? lines.group(kindWidth[kind], styleOf(own))
        : (kindLines[kind] ??= lines.group(kindWidth[kind], kindStyle[kind]));
      group.add(ax, ay, bx, by);
      if (e.mutual) return;
      const vis = own ? shows(own, pass) : kindShows[0];
      if (vis <= 0.02) return;
      const len = Math.hypot(bx - ax, by - ay);
      if (len >= b.r + 14) {
        const tint = own ?? look.kind[kind]!;
        const ux = (bx - ax) / len;
        const uy = (by - ay) / len;
        const tipX = bx - ux * (b.r + 1.5);
        const tipY = by - uy * (b.r + 1.5);
        const style = rgba(tint, Math.round(tint.a * vis * 100) / 100);
        let head = heads.get(style);
        if (!head) heads.set(style, (head = new Path2D()));
        head.moveTo(tipX, tipY);
        head.lineTo(tipX - ux * 6 - uy * 3, tipY - uy * 6 + ux * 3);
        head.lineTo(tipX - ux * 6 + uy * 3, tipY - uy * 6 - ux * 3);
        head.closePath();
      }
    };
    if (pass) for (const i of hot) line(i);
    else if (kindShows[0] > 0.02) {
      for (let i = 0; i < f.edges.length; i++) if (hot.size === 0 || !hot.has(i)) line(i);
    } else {
      // No arrowheads on the edges drawn by kind: the ends' places from
      // flat arrays, the rest by `line`.
      const { ends, fromAt, toAt, mutual } = look;
      const px = new Float64Array(ends.length);
      const py = new Float64Array(ends.length);
      const shown = new Uint8Array(ends.length);
      ends.forEach((n, j) => {
        px[j] = n.x * t.k + t.x;
        py[j] = n.y * t.k + t.y;
        shown[j] = visible(n) ? 1 : 0;
      });
      const w = f.width + 2;
      const h = f.height + 2;
      const checked = hot.size > 0 || look.own.size > 0;
      for (let i = 0; i < fromAt.length; i++) {
        if (checked && (hot.has(i) || look.own.has(i))) {
          if (!hot.has(i)) line(i);
          continue;
        }
        const a = fromAt[i];
        const b = toAt[i];
        if (a < 0 || b < 0 || shown[a] === 0 || shown[b] === 0) continue;
        const ax = px[a];
        const ay = py[a];
        const bx = px[b];
        const by = py[b];
        if (
          (ax < -2 && bx < -2) ||
          (ax > w && bx > w) ||
          (ay < -2 && by < -2) ||
          (ay > h && by > h) ||
          Math.abs(bx - ax) + Math.abs(by - ay) < 0.5
        )
          continue;
        const kind = mutual[i];
        (kindLines[kind] ??= lines.group(kindWidth[kind], kindStyle[kind])).add(ax, ay, bx, by);
      }
    }
    lines.stroke(ctx);
    for (const [style, path] of heads) {
      ctx.fillStyle = style;
      ctx.fill(path);
    }
  }

  // Nodes, and which of them want a label. Dots of one colour are one
  // path; the hovered and focus nodes are drawn last, on top.
  const labels: { n: LayoutNode; prio: number }[] = [];
  const dots = new Map<string, Path2D>();
  const onTop: LayoutNode[] = [];
  for (const n of f.nodes) {
    if (!visible(n)) continue;
    const isHover = n.rel === f.hovered;
    const isFocus = n.rel === f.focus;
    const isNeighbour = neighbours.has(n.rel);
    const isMatch = !!f.matches?.has(n.rel);
    let target = base(n);
    let alpha = 1;
    if (isHover || isFocus) target = pal.ink;
    else if (dimming && !isNeighbour && !isMatch) {
      target = pal.faint;
      alpha = 0.35;
    }
    if (!n.tint) n.tint = { ...target, a: alpha };
    if (ease(n.tint, target, alpha, s)) moving = true;
    const x = sx(n);
    const y = sy(n);
    if (isHover || isFocus) onTop.push(n);
    else {
      const style = dotStyle(n.tint, n.tint.a);
      let path = dots.get(style);
      if (!path) dots.set(style, (path = new Path2D()));
      path.moveTo(x + n.r, y);
      path.arc(x, y, n.r, 0, Math.PI * 2);
    }
    const baseAlpha = Math.max(0, Math.min(1, (n.r * t.k - 5.5) / 3));
    let want = baseAlpha;
    if (isMatch || f.alwaysLabelled?.has(n.rel) || isHover || isNeighbour || isFocus) want = 1;
    else if (dimming) want = baseAlpha * 0.12;
    n.labelAlpha ??= want;
    n.labelAlpha += (want - n.labelAlpha) * s;
    if (Math.abs(want - n.labelAlpha) > 0.01) moving = true;
    if (n.labelAlpha > 0.02 && x >= -200 && x <= f.width + 20 && y >= -20 && y <= f.height + 20) {
      labels.push({ n, prio: isHover || isFocus ? 2 : isNeighbour || isMatch ? 1 : 0 });
    }
  }

  for (const [style, path] of dots) {
    ctx.fillStyle = style;
    ctx.fill(path);
  }
  for (const n of onTop) {
    ctx.fillStyle = rgba(n.tint!, n.tint!.a);
    ctx.beginPath();
    ctx.arc(sx(n), sy(n), n.r, 0, Math.PI * 2);
    ctx.fill();
    if (n.rel === f.focus) {
      ctx.strokeStyle = rgba(pal.ink, 0.5);
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.arc(sx(n), sy(n), n.r + 3.5, 0, Math.PI * 2);
      ctx.stroke();
    }
  }

  // Text: group labels (larger folders first), then node labels by priority
  // and size, each skipped when it would overlap one already placed.
  const grid = new LabelGrid();
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'center';
  ctx.font = `600 10.5px ${pal.font}`;
  groupLabels.sort((a, b) => b.size - a.size);
  for (const g of groupLabels) {
    const half = ctx.measureText(g.text).width / 2;
    if (!grid.place({ text: g.text, x0: g.x - half - 2, y0: g.y - 7.5, x1: g.x + half + 2, y1: g.y + 7.5 })) continue;
    ctx.fillStyle = rgba(pal.faint, g.alpha);
    ctx.fillText(g.text, g.x, g.y);
  }
  ctx.textAlign = 'left';
  const font = `11px ${pal.font}`;
  ctx.font = font;
  labels.sort((a, b) => b.prio - a.prio || b.n.r - a.n.r);
  ctx.lineWidth = 3;
  ctx.strokeStyle = rgba(pal.bg, 1);
  for (const { n, prio } of labels) {
    if (n.labelFont !== font || n.labelWidth === undefined) {
      n.labelWidth = ctx.measureText(n.title).width;
      n.labelFont = font;
    }
    const x = sx(n) + n.r + 4 + (n.rel === f.focus ? 3.5 : 0);
    const y = sy(n);
    if (!grid.place({ text: n.title, x0: x - 2, y0: y - 7.5, x1: x + n.labelWidth + 2, y1: y + 7.5 })) continue;
    const a = n.labelAlpha ?? 0;
    ctx.strokeStyle = rgba(pal.bg, a);
    ctx.strokeText(n.title, x, y);
    ctx.fillStyle = rgba(prio === 2 ? pal.ink : pal.muted, a);
    ctx.fillText(n.title, x, y);
  }
  if (f.labelsOut) f.labelsOut.splice(0, f.labelsOut.length, ...grid.placed);
  return moving;
}

// Sizes the backing store to the element times the device pixel ratio;
// false for a canvas with no size.
export function sizeCanvas(
  canvas: HTMLCanvasElement,
): { ctx: CanvasRenderingContext2D; width: number; height: number } | null {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (width === 0 || height === 0) return null;
  const dpr = window.devicePixelRatio || 1;
  const w = Math.round(width * dpr);
  const h = Math.round(height * dpr);
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  return { ctx, width, height };
}

// Draws frames while they report movement; `request` starts it again.
export class Painter {
  private raf = 0;
  private last = 0;
  constructor(private readonly frame: (dt: number) => boolean) {}
  request(): void {
    if (this.raf) return;
    this.raf = requestAnimationFrame((now) => this.run(now));
  }
  private run(now: number): void {
    this.raf = 0;
    // With reduced motion colours and labels take their new look at once.
    const dt = prefersReducedMotion() ? 0 : this.last === 0 ? 16 : Math.min(64, now - this.last);
    this.last = now;
    if (this.frame(dt)) this.request();
    else this.last = 0;
  }
  cancel(): void {
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
    this.last = 0;
  }
}

// The last picture drawn, kept to stand, moved and scaled, for the frames
// between pictures while the view is panned or zoomed.
export class StillPicture {
  private image: HTMLCanvasElement | null = null;
  private look = '';
  private x = 0;
  private y = 0;
  private k = 1;

  /** Draws the kept picture moved and scaled to `t`; false when it cannot stand for the frame. */
  shift(canvas: HTMLCanvasElement, ctx: CanvasRenderingContext2D, look: string, t: Transform): boolean {
    const img = this.image;
    if (
      !img ||
      this.look !== look ||
      img.width !== canvas.width ||
      img.height !== canvas.height ||
      (this.x === t.x && this.y === t.y && this.k === t.k)
    )
      return false;
    const dpr = canvas.width / canvas.clientWidth;
    // screen' = (screen − offset) / k × k' + offset'
    const s = t.k / this.k;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (s === 1) ctx.drawImage(img, Math.round((t.x - this.x) * dpr), Math.round((t.y - this.y) * dpr));
    else ctx.drawImage(img, (t.x - this.x * s) * dpr, (t.y - this.y * s) * dpr, img.width * s, img.height * s);
    ctx.restore();
    return true;
  }

  keep(canvas: HTMLCanvasElement, look: string, t: Transform): void {
    const img = this.image ?? document.createElement('canvas');
    img.width = canvas.width;
    img.height = canvas.height;
    img.getContext('2d')?.drawImage(canvas, 0, 0);
    this.image = img;
    this.look = look;
    this.x = t.x;
    this.y = t.y;
    this.k = t.k;
  }

  drop(): void {
    this.look = '';
  }
}
