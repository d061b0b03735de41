import { describe, expect, it } from 'vitest';
import {
  convexHull,
  drawFrame,
  LabelGrid,
  LineBatches,
  parseColour,
  type Palette,
  ROUND_ENDS_LIMIT,
  WIDE_LINES_LIMIT,
} from './draw';
import type { LayoutNode, UEdge } from './graphModel';

describe('colours', () => {
  it.each([
    ['#191919', { r: 25, g: 25, b: 25 }],
    ['abc', { r: 170, g: 187, b: 204 }],
    ['#11223344', { r: 17, g: 34, b: 51 }],
    ['rgb(1, 2, 3)', { r: 128, g: 128, b: 128 }],
    ['', { r: 128, g: 128, b: 128 }],
  ])('%s reads as %o', (v, rgb) => expect(parseColour(v)).toEqual(rgb));
});

describe('hull', () => {
  it('drops inner and collinear points', () => {
    const hull = convexHull([
      [0, 0],
      [2, 0],
      [4, 0],
      [4, 4],
      [0, 4],
      [2, 2],
      [0, 2],
    ]);
    expect(hull.map((p) => p.join(',')).sort()).toEqual(['0,0', '0,4', '4,0', '4,4']);
  });
});

describe('label placement', () => {
  it('places a box unless it overlaps one placed, across cell borders too', () => {
    const grid = new LabelGrid();
    const box = (x0: number, y0: number, x1: number, y1: number) => ({ text: '', x0, y0, x1, y1 });
    expect(grid.place(box(60, 0, 70, 10))).toBe(true);
    expect(grid.place(box(69, 9, 80, 20))).toBe(false);
    expect(grid.place(box(70, 0, 80, 10))).toBe(true);
    expect(grid.place(box(-30, -5, 200, 1))).toBe(false);
    expect(grid.placed).toHaveLength(2);
  });

  // A vault of 10,000 notes in 400 folders whose hulls crowd one screen:
  // every label drawn, the folders' and the notes', keeps clear of the others.
  it('draws no two labels over each other in a crowded vault', () => {
    let seed = 7;
    const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const nodes: LayoutNode[] = [];
    for (let f = 0; f < 400; f++) {
      const cx = rand() * 1200;
      const cy = rand() * 800;
      for (let i = 0; i < 25; i++)
        nodes.push({
          rel: `Folder ${f}/Note ${i}.md`,
          title: `Note ${f}-${i}`,
          x: cx + (rand() - 0.5) * 120,
          y: cy + (rand() - 0.5) * 120,
          r: 3.5 + rand() * 10.5,
          degree: 1,
          isolated: false,
          group: `Folder ${f}`,
          hue: f % 4,
        });
    }
    const drawn: { x0: number; y0: number; x1: number; y1: number }[] = [];
    class FakePath {
      moveTo() {}
      lineTo() {}
      arc() {}
      closePath() {}
    }
    (globalThis as { Path2D?: unknown }).Path2D ??= FakePath;
    const ctx = {
      textAlign: 'left',
      measureText: (t: string) => ({ width: t.length * 6 }),
      fillText(t: string, x: number, y: number) {
        const w = t.length * 6;
        const x0 = this.textAlign === 'center' ? x - w / 2 : x;
        drawn.push({ x0, y0: y - 6, x1: x0 + w, y1: y + 6 });
      },
    } as Record<string, unknown>;
    const noop = () => {};
    const canvas = new Proxy(ctx, {
      get: (o, k) => (k in o ? o[k as string] : noop),
      set: (o, k, v) => ((o[k as string] = v), true),
    });
    const grey = { r: 128, g: 128, b: 128 };
    const palette: Palette = {
      ink: grey,
      muted: grey,
      faint: grey,
      line: grey,
      bg: grey,
      sunken: grey,
      groups: [grey, grey, grey, grey],
      font: 'sans-serif',
    };
    const labelsOut: { text: string }[] = [];
    drawFrame(canvas as unknown as CanvasRenderingContext2D, {
      nodes,
      edges: [],
      byRel: new Map(nodes.map((n) => [n.rel, n])),
      t: { k: 1, x: 0, y: 0 },
      width: 1200,
      height: 800,
      hovered: null,
      focus: null,
      matches: null,
      showIsolated: true,
      hulls: true,
      alwaysLabelled: null,
      palette,
      dt: 0,
      labelsOut: labelsOut as never,
    });
    expect(drawn.length).toBe(labelsOut.length);
    expect(labelsOut.some((l) => l.text.startsWith('Folder'))).toBe(true);
    expect(labelsOut.some((l) => l.text.startsWith('Note'))).toBe(true);
    const clash = drawn.findIndex((a, i) =>
      drawn.some((b, j) => j > i && a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0),
    );
    expect(clash).toBe(-1);
  });
});

describe('edges', () => {
  // Strokes as (style, segments) pairs, from a context that records them.
  function strokes(hovered: string | null, edges: UEdge[], byRel: Map<string, LayoutNode>) {
    const out: [string, number][] = [];
    class CountingPath {
      segments = 0;
      moveTo() {}
      lineTo() {
        this.segments++;
      }
      arc() {}
      closePath() {}
    }
    (globalThis as { Path2D?: unknown }).Path2D = CountingPath;
    const ctx = {
      measureText: () => ({ width: 10 }),
      stroke(this: { strokeStyle: string }, p?: CountingPath) {
        if (p) out.push([this.strokeStyle, p.segments]);
      },
    } as Record<string, unknown>;
    const noop = () => {};
    const canvas = new Proxy(ctx, {
      get: (o, k) => (k in o ? o[k as string] : noop),
      set: (o, k, v) => ((o[k as string] = v), true),
    });
    drawFrame(canvas as unknown as CanvasRenderingContext2D, {
      nodes: [...byRel.values()],
      edges,
      byRel,
      t: { k: 1, x: 0, y: 0 },
      width: 400,
      height: 400,
      hovered,
      focus: null,
      matches: null,
      showIsolated: true,
      hulls: false,
      alwaysLabelled: null,
      palette: {
        ink: { r: 0, g: 0, b: 0 },
        muted: { r: 100, g: 100, b: 100 },
        faint: { r: 150, g: 150, b: 150 },
        line: { r: 200, g: 200, b: 200 },
        bg: { r: 255, g: 255, b: 255 },
        sunken: { r: 230, g: 230, b: 230 },
        groups: [],
        font: 'sans-serif',
      },
      dt: 0,
    });
    return out.sort();
  }

  it('draws the hovered node’s edges in their own colour and the rest by kind, and back once it is left', () => {
    const at = (rel: string, x: number, y: number): LayoutNode => ({
      rel,
      title: rel,
      x,
      y,
      r: 4,
      degree: 1,
      isolated: false,
      group: null,
      hue: null,
    });
    const nodes = [at('a', 10, 10), at('b', 100, 10), at('c', 100, 100), at('d', 10, 100)];
    const byRel = new Map(nodes.map((n) => [n.rel, n]));
    const edges: UEdge[] = [
      { from: 'a', to: 'b', mutual: true },
      { from: 'b', to: 'c', mutual: false },
      { from: 'c', to: 'd', mutual: false },
      { from: 'd', to: 'a', mutual: false },
    ];
    expect(strokes(null, edges, byRel)).toEqual([
      ['rgba(200,200,200,0.55)', 3],
      ['rgba(200,200,200,1)', 1],
    ]);
    // Hovering a: its two edges in --muted; of the others the one-way dimmed.
    expect(strokes('a', edges, byRel)).toEqual([
      ['rgba(100,100,100,1)', 1],
      ['rgba(100,100,100,1)', 1],
      ['rgba(200,200,200,0.22)', 2],
    ]);
    expect(strokes(null, edges, byRel)).toEqual([
      ['rgba(200,200,200,0.55)', 3],
      ['rgba(200,200,200,1)', 1],
    ]);
  });
});

describe('line batches', () => {
  class CountingPath {
    segments = 0;
    moveTo() {}
    lineTo() {
      this.segments++;
    }
  }
  // Each stroke as width, cap, style and segments.
  function stroked(fill: (b: LineBatches) => void) {
    (globalThis as { Path2D?: unknown }).Path2D = CountingPath;
    const out: string[] = [];
    const ctx = {
      lineWidth: 0,
      lineCap: '',
      strokeStyle: '',
      stroke(p: CountingPath) {
        out.push(`${this.lineWidth} ${this.lineCap} ${this.strokeStyle} ${p.segments}`);
      },
    };
    const b = new LineBatches();
    fill(b);
    b.stroke(ctx as unknown as CanvasRenderingContext2D);
    return { out, ctx };
  }

  it('strokes each width and colour once, in the order first used, and nothing for an empty group', () => {
    const { out, ctx } = stroked((b) => {
      b.group(1, 'a').add(0, 0, 1, 1);
      b.group(1.25, 'a').add(0, 0, 1, 1);
      b.group(1, 'a').add(0, 0, 2, 2);
      b.group(1, 'b');
    });
    expect(out).toEqual(['1 round a 2', '1.25 round a 1']);
    expect(ctx.lineCap).toBe('round');
  });

  it.each([
    [WIDE_LINES_LIMIT, 10, '1.25 round', '1 round'],
    [WIDE_LINES_LIMIT + 1, 10, '1 round', '1 round'],
    [10, ROUND_ENDS_LIMIT - 10, '1.25 round', '1 round'],
    [10, ROUND_ENDS_LIMIT - 9, '1.25 butt', '1 butt'],
    [WIDE_LINES_LIMIT + 1, ROUND_ENDS_LIMIT, '1 butt', '1 butt'],
  ])('draws %i wide and %i thin lines as %s and %s', (wide, narrow, wideLook, narrowLook) => {
    const { out, ctx } = stroked((b) => {
      const w = b.group(1.25, 'w');
      for (let i = 0; i < wide; i++) w.add(0, 0, i, 1);
      const t = b.group(1, 't');
      for (let i = 0; i < narrow; i++) t.add(0, 0, i, 1);
    });
    expect(out).toEqual([`${wideLook} w ${wide}`, `${narrowLook} t ${narrow}`]);
    expect(ctx.lineCap).toBe('round');
  });
});
