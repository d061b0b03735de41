// @vitest-environment happy-dom
// Which links preview which note, and where the preview goes in the window.
import { describe, expect, it } from 'vitest';
import { previewPosition, previewTarget } from './LinkPreview';

describe('previewTarget', () => {
  const rels = new Set(['Garden.md', 'Jobs/Weekly plan.md']);
  it.each([
    ['Garden.md', 'Garden.md'],
    ['garden.MD', 'Garden.md'],
    ['Jobs/Weekly%20plan.md', 'Jobs/Weekly plan.md'],
    ['Garden', 'Garden.md'],
    ['Garden.md#Soil', 'Garden.md'],
    ['Water.md', null],
    ['Missing.md', null],
    ['https://example.com/Garden.md', null],
    ['mailto:a@b.c', null],
    ['#Soil', null],
    ['', null],
  ])('%s previews %s from Water.md', (href, rel) =>
    expect(previewTarget(href, 'Water.md', new Set([...rels, 'Water.md']))).toBe(rel),
  );

  it('never previews the pane’s own note, whatever its case', () => {
    expect(previewTarget('GARDEN.md', 'Garden.md', rels)).toBeNull();
  });
});

describe('previewPosition', () => {
  const win = { width: 1280, height: 800 };
  it.each([
    ['below the link', { left: 100, top: 200, bottom: 220 }, { left: 100, top: 228 }],
    ['above it near the bottom', { left: 100, top: 700, bottom: 720 }, { left: 100, top: 462 }],
    [
      'kept 8 px from the top when there is no room above either',
      { left: 100, top: 100, bottom: 600 },
      { left: 100, top: 8 },
    ],
    ['kept inside the right edge', { left: 1200, top: 200, bottom: 220 }, { left: 932, top: 228 }],
    ['kept inside the left edge', { left: -40, top: 200, bottom: 220 }, { left: 8, top: 228 }],
  ])('%s', (_, link, at) => expect(previewPosition(link, win)).toEqual(at));
});
