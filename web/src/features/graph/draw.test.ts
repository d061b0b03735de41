import { describe, expect, it } from 'vitest';
import { convexHull, drawFrame, LabelGrid, parseColour, type Palette } from './draw';
import type { LayoutNode } from './graphModel';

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
