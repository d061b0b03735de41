import { describe, expect, it } from 'vitest';
import { clampSidebar, sidebarMax, storedSidebarWidth } from './uiStore';

describe('sidebar width', () => {
  it.each([
    [null, 240],
    ['', 240],
    ['0', 240],
    ['abc', 240],
    ['1000', 480],
    ['100', 200],
    ['301.6', 302],
  ])('stored %j reads as %i', (raw, width) => expect(storedSidebarWidth(raw)).toBe(width));

  it.each([
    [600, 2000, 480],
    [600, 800, 360],
    [480, 1000, 450],
    [300, 400, 200],
  ])('%i in a window %i wide shows as %i', (w, window, shown) => expect(clampSidebar(w, window)).toBe(shown));

  it('the maximum never goes below 200', () => expect(sidebarMax(100)).toBe(200));
});
