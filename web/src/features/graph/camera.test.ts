import { describe, expect, it } from 'vitest';
import { Camera } from './camera';
import type { LayoutNode } from './graphModel';

const node = (x: number, y: number): LayoutNode => ({
  rel: 'a.md',
  title: 'a',
  x,
  y,
  r: 5,
  degree: 1,
  isolated: false,
  group: null,
  hue: null,
});

describe('camera', () => {
  it('fits until the wheel moves it; a zoom keeps the point under the pointer', () => {
    const c = new Camera();
    c.fit([node(0, 0), node(100, 0)], 800, 600);
    const fitted = c.t;
    expect(fitted.k).toBe(1.5);
    c.wheel(10, -20, false, 0, 0);
    expect(c.t).toEqual({ k: 1.5, x: fitted.x - 10, y: fitted.y + 20 });
    c.fit([node(0, 0)], 800, 600);
    expect(c.t.x).toBe(fitted.x - 10);
    const before = c.toGraph(300, 200);
    c.wheel(0, -100, true, 300, 200);
    expect(c.t.k).toBeCloseTo(1.5 * Math.exp(0.3));
    const after = c.toGraph(300, 200);
    expect(after.x).toBeCloseTo(before.x);
    expect(after.y).toBeCloseTo(before.y);
  });

  it('flies to a node over 160 ms, or at once', () => {
    const c = new Camera();
    c.flyTo(node(50, 50), 800, 600, 1000, false);
    expect(c.flying).toBe(true);
    expect(c.step(1080)).toBe(true);
    expect(c.t.k).toBeGreaterThan(1);
    expect(c.t.k).toBeLessThan(1.2);
    expect(c.step(1160)).toBe(false);
    expect(c.t).toEqual({ k: 1.2, x: 400 - 60, y: 300 - 60 });
    c.wheel(1, 1, false, 0, 0);
    c.flyTo(node(0, 0), 800, 600, 0, true);
    expect(c.flying).toBe(false);
    expect(c.t).toEqual({ k: 1.2, x: 400, y: 300 });
  });
});
