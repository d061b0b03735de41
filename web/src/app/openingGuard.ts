// The crash guard of notes being opened: while a pane opens a note, its
// opening key is in the list the back end keeps in opening.json, so a note
// whose opening kills the program is left closed at the next start.
import { commandClient } from '../ipc/commands';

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
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 16);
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
