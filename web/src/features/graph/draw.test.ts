import { describe, expect, it } from 'vitest';
import { convexHull, parseColour } from './draw';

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
    const hull = convexHull([[0, 0], [2, 0], [4, 0], [4, 4], [0, 4], [2, 2], [0, 2]]);
    expect(hull.map((p) => p.join(',')).sort()).toEqual(['0,0', '0,4', '4,0', '4,4']);
  });
});
