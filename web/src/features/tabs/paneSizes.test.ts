import { describe, expect, it } from 'vitest';
import { clampSizes, resizePair } from './paneSizes';

const near = (a: number[], b: number[]) => a.forEach((x, i) => expect(x).toBeCloseTo(b[i], 6));

describe('resizePair', () => {
  it.each([
    // sizes, handle, drag (fraction), area px, result
    [[0.5, 0.5], 0, 0.1, 1400, [0.6, 0.4]],
    [[0.5, 0.5], 0, -0.4, 1400, [0.2, 0.8]], // 280 px of 1400
    [[0.5, 0.5], 0, 0.45, 1400, [0.8, 0.2]],
    [[0.25, 0.25, 0.25, 0.25], 1, 0.5, 1400, [0.25, 0.3, 0.2, 0.25]], // stops at 280 px, the others untouched
    // Two panes narrower than twice the minimum: each keeps half of the two.
    [[0.5, 0.5], 0, -0.3, 500, [0.5, 0.5]],
  ])('%j handle %i by %d in %i px', (sizes, i, d, px, want) => {
    near(resizePair(sizes, i, d, px), want);
  });

  it('keeps the sum of the two and leaves a handle outside the panes alone', () => {
    const out = resizePair([0.3, 0.3, 0.4], 1, 0.05, 2000);
    expect(out.reduce((a, b) => a + b)).toBeCloseTo(1, 9);
    expect(resizePair([0.5, 0.5], 1, 0.1, 1000)).toEqual([0.5, 0.5]);
  });
});

describe('clampSizes', () => {
  it.each([
    [[0.5, 0.5], 1200, [0.5, 0.5]],
    // 0.1 of 1000 px is below 280 px: raised to 0.28, the other gives it up.
    [[0.1, 0.9], 1000, [0.28, 0.72]],
    // Four panes in 700 px cannot hold 280 px each: equal shares.
    [[0.1, 0.2, 0.3, 0.4], 700, [0.25, 0.25, 0.25, 0.25]],
    // Raising one pane pushes another below the minimum: both are raised.
    [[0.2, 0.25, 0.55], 1000, [0.28, 0.28, 0.44]],
  ])('%j in %i px', (sizes, px, want) => {
    const out = clampSizes(sizes, px);
    near(out, want);
    expect(out.reduce((a, b) => a + b)).toBeCloseTo(1, 9);
  });
});
