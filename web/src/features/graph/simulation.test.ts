import { afterEach, describe, expect, it } from 'vitest';
import { forceSimulation } from 'd3-force';
import { FULL_LIMIT } from './graphModel';
import { cooling, type FromLayout, Layout, type LayoutInput, LayoutLoop } from './simulation';

// A path of four notes and a fifth linked to the second.
function input(): LayoutInput {
  const n = 5;
  return {
    radii: new Float32Array(n).fill(5),
    groups: Int32Array.from([0, 0, 1, -1, 1]),
    x: Float32Array.from({ length: n }, (_, i) => 400 + 100 * Math.cos(i)),
    y: Float32Array.from({ length: n }, (_, i) => 300 + 100 * Math.sin(i)),
    links: Uint32Array.from([0, 1, 1, 2, 2, 3, 1, 4]),
    width: 800,
    height: 600,
    grouping: true,
  };
}

const dist = (xy: Float32Array, a: number, b: number) =>
  Math.hypot(xy[2 * a] - xy[2 * b], xy[2 * a + 1] - xy[2 * b + 1]);

describe('layout', () => {
  it('settles with linked notes nearer each other than the ends of the path', () => {
    const layout = new Layout(input());
    let ticks = 0;
    while (layout.step(Infinity, 1)) ticks++;
    expect(ticks).toBeGreaterThan(100);
    expect(layout.settledOnce).toBe(true);
    const xy = layout.positions();
    expect(xy.every(Number.isFinite)).toBe(true);
    expect(dist(xy, 0, 1)).toBeLessThan(dist(xy, 0, 3));
  });

  it('keeps a held node where it is held, wakes the layout and lets it settle once released', () => {
    const layout = new Layout(input());
    while (layout.step(Infinity, 50));
    layout.pin(3, 50, 60);
    layout.pin(3, 70, 80);
    expect(layout.running).toBe(true);
    expect(layout.paced).toBe(true);
    for (let i = 0; i < 400; i++) layout.step(Infinity, 1);
    // Held: it never cools.
    expect(layout.running).toBe(true);
    const xy = layout.positions();
    expect([xy[6], xy[7]]).toEqual([70, 80]);
    layout.release(3);
    layout.release(3);
    let ticks = 0;
    while (layout.step(Infinity, 1) && ticks < 1000) ticks++;
    expect(layout.running).toBe(false);
  });
});

describe('cooling', () => {
  // Ticks until alpha, from 1, falls below d3-force's alphaMin.
  const ticksOf = (decay: number) => {
    let alpha = 1;
    let ticks = 0;
    for (; alpha >= 0.001; ticks++) alpha += -alpha * decay;
    return ticks;
  };

  it.each([
    [5, 300, 0.9],
    [FULL_LIMIT, 300, 0.9],
    [FULL_LIMIT + 1, 300, 1.2],
    [10_000, 90, 1.2],
    [1_000_000, 60, 1.2],
  ])('a layout of %i nodes settles in %i ticks with theta %d', (n, ticks, theta) => {
    const c = cooling(n);
    expect(c.ticks).toBe(ticks);
    expect(c.theta).toBe(theta);
    expect(Math.abs(ticksOf(c.alphaDecay) - ticks)).toBeLessThanOrEqual(1);
  });

  it('leaves d3-force’s own pace alone up to the full view’s limit', () => {
    expect(cooling(FULL_LIMIT).alphaDecay).toBe(forceSimulation().alphaDecay());
    expect(cooling(2 * FULL_LIMIT).alphaDecay).toBeGreaterThan(cooling(FULL_LIMIT).alphaDecay);
  });
});

describe('layout loop', () => {
  let loop: LayoutLoop | null = null;
  afterEach(() => loop?.handle({ type: 'stop' }));

  it('posts positions from the start until settled, and ignores a stale layout’s pins', async () => {
    const got: FromLayout[] = [];
    loop = new LayoutLoop((m) => got.push(m), 50);
    loop.handle({ type: 'start', id: 1, input: input() });
    expect(got[0]).toMatchObject({ id: 1, running: true });
    expect(got[0].xy).toHaveLength(10);
    loop.handle({ type: 'start', id: 2, input: input() });
    await expect.poll(() => got.at(-1)?.running, { timeout: 10_000 }).toBe(false);
    expect(got.at(-1)!.id).toBe(2);
    const settled = got.length;
    loop.handle({ type: 'pin', id: 1, index: 0, x: 0, y: 0 });
    await new Promise((r) => setTimeout(r, 50));
    expect(got.length).toBe(settled);
    loop.handle({ type: 'pin', id: 2, index: 0, x: 0, y: 0 });
    await expect.poll(() => got.length).toBeGreaterThan(settled);
    expect(got.at(-1)!.running).toBe(true);
  });
});
