// Work that reads the whole document (the outline, the caret's line) runs
// off the keystroke's path: after the typing has paused, when the page is
// idle, at most once for any number of edits in between.
export interface Quiet {
  /** Asks for a run; `reset` pushes a pending run back (a debounce), otherwise it stays (a throttle). */
  schedule(reset?: boolean): void;
  /** Runs now if a run is pending. */
  flush(): void;
  cancel(): void;
}

export function quietly(run: () => void, wait: number): Quiet {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let idle: number | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    if (idle !== null && typeof cancelIdleCallback === 'function') cancelIdleCallback(idle);
    timer = idle = null;
  };
  const fire = () => {
    cancel();
    run();
  };
  return {
    schedule(reset = true) {
      if (!reset && (timer !== null || idle !== null)) return;
      cancel();
      timer = setTimeout(() => {
        timer = null;
        if (typeof requestIdleCallback === 'function') idle = requestIdleCallback(fire, { timeout: 500 });
        else fire();
      }, wait);
    },
    flush() {
      if (timer !== null || idle !== null) fire();
    },
    cancel,
  };
}
