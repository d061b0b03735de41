// @vitest-environment happy-dom
// The spring scroller: where each mode scrolls to, the spring reaching its
// target, retargeting, a hand on the wheel stopping it, reduced motion.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { scrollTargetFor, springScrollTo, springStep } from './smoothScroll';

test.each<[string, Parameters<typeof scrollTargetFor>, number]>([
  ['start, with a margin', ['start', 0, 500, 1000, 20, 24], 976],
  ['centre', ['center', 0, 500, 1000, 20, 0], 760],
  ['nearest, already in view', ['nearest', 800, 500, 1000, 20, 24], 800],
  ['nearest, above', ['nearest', 1200, 500, 1000, 20, 24], 976],
  ['nearest, below', ['nearest', 0, 500, 1000, 20, 24], 544],
  ['nearest, inside the margin counts as out', ['nearest', 990, 500, 1000, 20, 24], 976],
])('%s', (_, args, want) => {
  expect(scrollTargetFor(...args)).toBe(want);
});

test('the spring settles on its target without overshooting', () => {
  let [x, v] = [0, 0];
  let max = 0;
  for (let i = 0; i < 120; i++) {
    [x, v] = springStep(x, v, 300, (2 * Math.PI) / 0.65, 1 / 60);
    max = Math.max(max, x);
  }
  expect(max).toBeLessThanOrEqual(300);
  expect(Math.abs(x - 300)).toBeLessThan(0.5);
});

describe('springScrollTo', () => {
  let frames: FrameRequestCallback[] = [];
  let now = 0;
  let reduced = false;
  const runFrame = () => {
    now += 16;
    const due = frames;
    frames = [];
    for (const f of due) f(now);
  };
  const container = () => {
    const el = document.createElement('div');
    let top = 0;
    Object.defineProperty(el, 'scrollHeight', { value: 5000 });
    Object.defineProperty(el, 'clientHeight', { value: 500 });
    // Like a browser: offsets are whole pixels.
    Object.defineProperty(el, 'scrollTop', { get: () => top, set: (v: number) => (top = Math.round(v)) });
    return el;
  };
  beforeEach(() => {
    frames = [];
    reduced = false;
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
    vi.stubGlobal('cancelAnimationFrame', () => (frames = []));
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    vi.stubGlobal('matchMedia', () => ({ matches: reduced }));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test('glides to the target, clamped to what can scroll', () => {
    const el = container();
    springScrollTo(el, 9000);
    runFrame();
    expect(el.scrollTop).toBeGreaterThan(0);
    expect(el.scrollTop).toBeLessThan(4500);
    for (let i = 0; i < 200 && frames.length; i++) runFrame();
    expect(el.scrollTop).toBe(4500);
    expect(frames).toHaveLength(0);
  });

  test('a second call while moving only changes the target', () => {
    const el = container();
    springScrollTo(el, 2000);
    runFrame();
    springScrollTo(el, 1000, 0.18);
    expect(frames).toHaveLength(1);
    for (let i = 0; i < 200 && frames.length; i++) runFrame();
    expect(el.scrollTop).toBe(1000);
  });

  test('stops as soon as the user scrolls by hand', () => {
    const el = container();
    springScrollTo(el, 3000);
    runFrame();
    runFrame();
    el.scrollTop += 40;
    const byHand = el.scrollTop;
    runFrame();
    expect(el.scrollTop).toBe(byHand);
    expect(frames).toHaveLength(0);
  });

  test('with reduced motion jumps at once', () => {
    reduced = true;
    const el = container();
    springScrollTo(el, 1234.4);
    expect(el.scrollTop).toBe(1234);
    expect(frames).toHaveLength(0);
  });
});
