// Text whose save failed after its pane had moved on or closed, or whose
// vault is no longer the one open. It is kept here and retried until the
// back end takes it (a vault note's only while its own vault is open); a
// pane that opens the note again takes the text back instead of reading
// the file.
import type { NoteRef } from '../../ipc/types';
import { tabKey } from '../tabs/refs';

export interface UnsavedText {
  note: NoteRef;
  content: string;
  // The text last read or saved, the merge base (null: none known).
  base: string | null;
  // The vault of a vault note (null: an outside file).
  root: string | null;
}

export type SaveRunner = (u: UnsavedText) => Promise<void>;

interface Entry extends UnsavedText {
  timer: ReturnType<typeof setTimeout> | null;
  attempt: number;
}

const entries = new Map<string, Entry>();
let runner: SaveRunner | null = null;
let openRoot: () => string | null = () => null;

const keyOf = (note: NoteRef, root: string | null) => (root === null ? tabKey(note) : `${root}\n${tabKey(note)}`);

// Whether the text can be saved now: its vault is the one open.
const savable = (e: UnsavedText) => e.root === null || e.root === openRoot();

// Waits before the n-th retry: 1 s, 2 s, 4 s ... at most 30 s.
export const retryDelay = (attempt: number) => Math.min(30_000, 1000 * 2 ** Math.max(0, attempt - 1));

// `root` tells which vault is open now.
export function setUnsavedRunner(run: SaveRunner | null, root: () => string | null = () => null): void {
  runner = run;
  openRoot = root;
}

async function attempt(key: string): Promise<void> {
  const e = entries.get(key);
  if (!e || !runner) return;
  if (e.timer) clearTimeout(e.timer);
  e.timer = null;
  // Tried again when its vault is open again.
  if (!savable(e)) return;
  try {
    await runner(e);
    if (entries.get(key) === e) entries.delete(key);
  } catch {
    if (entries.get(key) !== e) return;
    e.attempt++;
    e.timer = setTimeout(() => void attempt(key), retryDelay(e.attempt));
  }
}

export function keepUnsaved(u: UnsavedText): void {
  const key = keyOf(u.note, u.root);
  const old = entries.get(key);
  if (old?.timer) clearTimeout(old.timer);
  const e: Entry = { ...u, timer: null, attempt: 1 };
  entries.set(key, e);
  e.timer = setTimeout(() => void attempt(key), retryDelay(1));
}

// The kept text of a note, handed over to a pane; no more retries here.
export function takeUnsaved(note: NoteRef, root: string | null): UnsavedText | null {
  const key = keyOf(note, root);
  const e = entries.get(key);
  if (!e) return null;
  if (e.timer) clearTimeout(e.timer);
  entries.delete(key);
  return { note: e.note, content: e.content, base: e.base, root: e.root };
}

export function hasUnsaved(): boolean {
  return entries.size > 0;
}

// Every kept text tried once more now.
export function retryUnsaved(): Promise<void> {
  return Promise.all([...entries.keys()].map(attempt)).then(() => {});
}
