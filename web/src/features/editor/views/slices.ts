// Slices of work: the colouring of code, the typesetting of formulas and
// the like run a little at a time, so that the page still answers the keys
// while a long note is being drawn.

/** How much such work one task may do before the page gets its turn. */
export const SLICE_MS = 10;

/**
 * Resolves after the page has had its turn (input, painting). A timer, not
 * a message: a chain of messages keeps the browser from drawing frames.
 */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

let taskStart = -1;

/** Whether the current task still has time for such work (its clock starts at the first ask). */
export function sliceLeft(): boolean {
  const now = performance.now();
  if (taskStart < 0) {
    taskStart = now;
    queueMicrotask(() => (taskStart = -1));
  }
  return now - taskStart < SLICE_MS;
}

/** Runs queued jobs in document order, as many as fit in each slice. */
export class SliceQueue {
  private readonly jobs = new Set<() => void>();
  private running = false;

  /** Runs the job now when the task has time left, else later; the returned function drops it. */
  run(job: () => void): () => void {
    if (!this.running && this.jobs.size === 0 && sliceLeft()) {
      job();
      return () => {};
    }
    this.jobs.add(job);
    if (!this.running) void this.drain();
    return () => this.jobs.delete(job);
  }

  private async drain() {
    this.running = true;
    try {
      while (this.jobs.size) {
        await yieldToPage();
        for (const job of this.jobs) {
          if (!sliceLeft()) break;
          this.jobs.delete(job);
          try {
            job();
          } catch (error) {
            console.error(error);
          }
        }
      }
    } finally {
      this.running = false;
    }
  }
}
