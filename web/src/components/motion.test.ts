import { afterEach, describe, expect, it, vi } from 'vitest';
import { prefersReducedMotion } from './motion';

// A media query list whose answer the test flips, firing its change event.
function fakeQuery(matches: boolean) {
  const listeners: ((ev: { matches: boolean }) => void)[] = [];
  const list = { matches, addEventListener: (_: string, fn: (ev: { matches: boolean }) => void) => listeners.push(fn) };
  const matchMedia = vi.fn(() => list);
  const flip = (to: boolean) => {
    list.matches = to;
    for (const fn of listeners) fn({ matches: to });
  };
  return { matchMedia, flip };
}

describe('prefersReducedMotion', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('asks the media query once and follows its change event', () => {
    const q = fakeQuery(false);
    vi.stubGlobal('window', { matchMedia: q.matchMedia });
    expect(prefersReducedMotion()).toBe(false);
    expect(prefersReducedMotion()).toBe(false);
    q.flip(true);
    expect(prefersReducedMotion()).toBe(true);
    q.flip(false);
    expect(prefersReducedMotion()).toBe(false);
    expect(q.matchMedia).toHaveBeenCalledTimes(1);
  });

  it('asks again each time when the list has no change event, and is false without matchMedia', () => {
    let matches = true;
    vi.stubGlobal('window', { matchMedia: () => ({ matches }) });
    expect(prefersReducedMotion()).toBe(true);
    matches = false;
    expect(prefersReducedMotion()).toBe(false);
    vi.stubGlobal('window', {});
    expect(prefersReducedMotion()).toBe(false);
  });
});
