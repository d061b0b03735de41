// The crash guard of notes being opened: while a pane opens a note, its
// opening key is in the list the back end keeps in opening.json, so a note
// whose opening kills the program is left closed at the next start.
import { commandClient } from '../ipc/commands';
import { readStored, removeStored, writeStored } from './storage';

const counts = new Map<string, number>();

// The vault root, a line feed and the note key ("vault:" + rel, "external:" + path).
export function openingKey(root: string, noteKey: string): string {
  return `${root}\n${noteKey}`;
}

// The whole current list each time; a failure only means a crash during
// this opening goes unnoticed. Writes go one after another, each with the
// list as it is when it goes, so a slow earlier write never lands last.
let queue: Promise<void> = Promise.resolve();
function write(): Promise<void> {
  queue = queue.then(() =>
    commandClient.setOpeningNotes([...counts.keys()]).then(
      () => {},
      () => {},
    ),
  );
  return queue;
}

// Settles once every write asked for so far has landed (or failed).
export function openingWritesDone(): Promise<void> {
  return queue;
}

export interface OpeningGuard {
  // Resolves once the list naming this note was written (or failed).
  ready: Promise<void>;
  // The note is shown: released after the next frame and 400 ms more.
  settle(): void;
  // A read failure, another note, the pane gone: released now. Once only.
  release(): void;
}

type Later = (fn: () => void) => void;
const afterPaint: Later = (fn) => {
  const frame =
    typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 16);
  frame(() => setTimeout(fn, 400));
};

export function takeOpeningGuard(key: string, later: Later = afterPaint): OpeningGuard {
  counts.set(key, (counts.get(key) ?? 0) + 1);
  const ready = write();
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    const left = (counts.get(key) ?? 1) - 1;
    if (left > 0) {
      counts.set(key, left);
      return;
    }
    counts.delete(key);
    void write();
  };
  return { ready, settle: () => later(release), release };
}

// A page that goes away normally (a reload, a navigation) was not brought
// down by the notes it was still opening, but the back end's list still
// names them until the next page takes it. The page notes them here as it
// goes; a crash notes nothing.
const AT_UNLOAD = 'vaskel:openingAtUnload';

function noteOpeningAtUnload(): void {
  if (counts.size === 0) return;
  writeStored(AT_UNLOAD, JSON.stringify([...counts.keys()]));
  counts.clear();
}

export function watchPageUnload(): () => void {
  window.addEventListener('pagehide', noteOpeningAtUnload);
  return () => window.removeEventListener('pagehide', noteOpeningAtUnload);
}

// The keys the previous page was still opening when it went away normally;
// read once, then forgotten.
export function takeOpeningAtUnload(): Set<string> {
  const text = readStored(AT_UNLOAD);
  removeStored(AT_UNLOAD);
  try {
    const keys: unknown = JSON.parse(text ?? '[]');
    return new Set(Array.isArray(keys) ? keys.filter((k): k is string => typeof k === 'string') : []);
  } catch {
    return new Set();
  }
}
