// Closing the window with unsaved note text saves it first. A browser page
// is held back by its unload prompt while the saves run; the desktop shell
// calls the page's close hook and closes once it has settled.
import { anyUnsaved, flushAllNotes } from '../../models/note/registry';

declare global {
  interface Window {
    __vaskel_before_close?: () => Promise<void>;
  }
}

const QUIET_MS = 100;

// Keys pressed right before the close may still be on their way to the
// page, one at a time; they are saved too, until a moment passes with no
// new edit (at most a second more).
export async function saveBeforeClose(): Promise<void> {
  await flushAllNotes();
  for (let round = 0; round < 10; round++) {
    await new Promise((r) => setTimeout(r, QUIET_MS));
    if (!anyUnsaved()) return;
    await flushAllNotes();
  }
}

export function startCloseGuard(): () => void {
  const onBeforeUnload = (ev: BeforeUnloadEvent) => {
    if (!anyUnsaved()) return;
    void flushAllNotes();
    ev.preventDefault();
    ev.returnValue = '';
  };
  window.addEventListener('beforeunload', onBeforeUnload);
  window.__vaskel_before_close = saveBeforeClose;
  return () => {
    window.removeEventListener('beforeunload', onBeforeUnload);
    delete window.__vaskel_before_close;
  };
}
