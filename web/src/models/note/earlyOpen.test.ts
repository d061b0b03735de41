import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { startEarly, takeEarly } from './earlyOpen';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function opening(text = Promise.resolve('text')) {
  return {
    text,
    writable: Promise.resolve(true),
    guard: { ready: Promise.resolve(), settle: vi.fn(), release: vi.fn() },
  };
}

it('is taken once, and a second click before the pane took it asks nothing again', () => {
  const first = opening();
  const start = vi.fn(() => first);
  startEarly('k', start);
  startEarly('k', start);
  expect(start).toHaveBeenCalledOnce();
  expect(takeEarly('k')).toBe(first);
  expect(takeEarly('k')).toBeNull();
  vi.advanceTimersByTime(10_000);
  expect(first.guard.release).not.toHaveBeenCalled();
});

it('gives its guard back when no pane takes it, without an unhandled failure', async () => {
  const left = opening(Promise.reject(new Error('gone')));
  startEarly('left', () => left);
  await vi.advanceTimersByTimeAsync(10_000);
  expect(left.guard.release).toHaveBeenCalledOnce();
  expect(takeEarly('left')).toBeNull();
});
