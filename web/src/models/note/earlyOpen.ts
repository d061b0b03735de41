// What a pane opening a note waits for (its text, whether it may be saved,
// its crash guard), asked for by the click that opens the note, before its
// pane is put in: the replies are on their way while the pane renders.
import type { OpeningGuard } from '../../lib/openingGuard';

export interface EarlyOpen {
  text: Promise<string>;
  writable: Promise<boolean>;
  guard: OpeningGuard;
}

// The pane takes its opening in the same task as the click; one left over
// (the pane never came) gives its guard back.
const KEEP_MS = 2000;
const started = new Map<string, EarlyOpen>();

export function startEarly(key: string, start: () => EarlyOpen): void {
  if (started.has(key)) return;
  const early = start();
  // Whoever takes it sees a failure; one nobody takes is dropped quietly.
  early.text.catch(() => {});
  early.writable.catch(() => {});
  started.set(key, early);
  setTimeout(() => {
    if (started.get(key) !== early) return;
    started.delete(key);
    early.guard.release();
  }, KEEP_MS);
}

export function takeEarly(key: string): EarlyOpen | null {
  const early = started.get(key) ?? null;
  started.delete(key);
  return early;
}
