// What reaches a ready main window from outside: Markdown files the system
// opened with the application and deep links. Both wait in the back end
// until the window is ready for them, so nothing is opened before the
// vault's own start-up is done, and files go before links.
import { commandClient } from '../../ipc/commands';
import { listen, type Unlisten } from '../../ipc/shell';
import type { ExternalNote, Link, NoteRef } from '../../ipc/types';
import { noteRefOf } from '../../stores/vaultEntries';

export { noteRefOf };

export interface Arrivals {
  // Shows a note; `text` is the line or heading to reveal in it.
  showNote(note: NoteRef, text: string | null): void;
  showFolder(rel: string): void;
  openSearch(query: string): void;
  showInvalidLink(reason: string): void;
}

export function openFiles(root: string, files: ExternalNote[], to: Arrivals) {
  for (const f of files) to.showNote(noteRefOf(root, f.path), null);
}

export function dispatchLinks(links: Link[], to: Arrivals) {
  for (const link of links) {
    switch (link.kind) {
      case 'note':
        to.showNote({ kind: 'vault', rel: link.rel }, link.text);
        break;
      case 'folder':
        to.showFolder(link.rel);
        break;
      case 'search':
        to.openSearch(link.query);
        break;
      case 'invalid':
        to.showInvalidLink(link.reason);
        break;
    }
  }
}

function takeAndDispatchLinks(to: Arrivals, isCancelled: () => boolean) {
  return commandClient.takeOpenLinks().then(
    (links) => {
      if (!isCancelled()) dispatchLinks(links, to);
    },
    () => {},
  );
}

// Runs the ready steps of a vault root and listens while it stays open; the
// returned function ends it (another vault adopted, the window gone).
// `restore` stands for the steps that must finish before anything from
// outside is opened; it is told whether the vault was left meanwhile.
export function startArrivals(
  root: string,
  to: Arrivals,
  restore: (isCancelled: () => boolean) => Promise<void> = async () => {},
): () => void {
  let cancelled = false;
  let restored = false;
  const early: ExternalNote[] = [];
  const unlistens: Unlisten[] = [];
  const isCancelled = () => cancelled;
  // A listener that could not be set up leaves its arrivals queued in the
  // back end; the window still starts.
  const keep = (p: Promise<Unlisten>) =>
    void p.then(
      (u) => {
        if (cancelled) u();
        else unlistens.push(u);
      },
      (e: unknown) => console.error('vaskel: a listener could not be set up', e),
    );

  keep(
    listen<ExternalNote[]>('open-markdown', (files) => {
      if (cancelled) return;
      if (!restored) {
        if (Array.isArray(files)) early.push(...files);
        return;
      }
      commandClient.takeOpenedExternalNotes().then(
        (taken) => !cancelled && openFiles(root, taken, to),
        () => !cancelled && Array.isArray(files) && openFiles(root, files, to),
      );
    }),
  );
  keep(
    listen('vaskel-open-link', () => {
      // Before the end of start-up the links stay queued in the back end.
      if (!cancelled && restored) void takeAndDispatchLinks(to, isCancelled);
    }),
  );

  void (async () => {
    await restore(isCancelled).catch(() => {});
    if (cancelled) return;
    const taken = await commandClient.takeOpenedExternalNotes().catch(() => [] as ExternalNote[]);
    if (cancelled) return;
    restored = true;
    openFiles(root, [...early, ...taken], to);
    await takeAndDispatchLinks(to, isCancelled);
  })();

  return () => {
    cancelled = true;
    for (const u of unlistens.splice(0)) u();
  };
}
