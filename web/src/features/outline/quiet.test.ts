import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { quietly } from './quiet';

describe('quietly', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('as a debounce runs once, after the last call has been left alone for the wait', () => {
    const run = vi.fn();
    const q = quietly(run, 100);
    for (let i = 0; i < 5; i++) {
      q.schedule();
      vi.advanceTimersByTime(60);
    }
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(100);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('as a throttle runs at most once a wait while calls go on', () => {
    const run = vi.fn();
    const q = quietly(run, 100);
    for (let i = 0; i < 10; i++) {
      q.schedule(false);
      vi.advanceTimersByTime(30);
    }
    expect(run).toHaveBeenCalledTimes(2);
  });

  it('flush runs a pending run at once and only then; cancel drops it', () => {
    const run = vi.fn();
    const q = quietly(run, 100);
    q.flush();
    expect(run).not.toHaveBeenCalled();
    q.schedule();
    q.flush();
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(200);
    expect(run).toHaveBeenCalledTimes(1);
    q.schedule();
    q.cancel();
    vi.advanceTimersByTime(200);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
