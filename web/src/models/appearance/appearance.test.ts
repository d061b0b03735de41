import { describe, expect, it } from 'vitest';
import { asTypography, asZoom, zoomStep } from './appearance';

describe('note zoom', () => {
  it.each([
    [1, 'in', 1.1],
    [1.4, 'in', 1.6],
    [1.6, 'in', 1.6],
    [1, 'out', 0.9],
    [0.8, 'out', 0.8],
    [1.25, 'reset', 1],
  ] as const)('%s %s -> %s', (from, dir, to) => expect(zoomStep(from, dir)).toBe(to));

  it('five steps up from 100 % reach 160 %', () => {
    let z = 1;
    for (let i = 0; i < 5; i++) z = zoomStep(z, 'in');
    expect(z).toBe(1.6);
  });

  it.each([
    ['1.25', 1.25],
    ['1.3', 1],
    ['0.8', 0.8],
    ['big', 1],
    [null, 1],
  ])('stored %j reads as %s', (stored, z) => expect(asZoom(stored)).toBe(z));
});

describe('typography', () => {
  it('checks each member on its own', () => {
    expect(asTypography({ fontSize: 'huge', lineWidth: 'narrow' })).toEqual({
      fontSize: 'normal',
      lineWidth: 'narrow',
      lineHeight: 'normal',
    });
    expect(asTypography('nonsense')).toEqual({ fontSize: 'normal', lineWidth: 'wide', lineHeight: 'normal' });
  });
});
