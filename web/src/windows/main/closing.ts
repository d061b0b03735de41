// Closing the window with unsaved note text saves it first. A browser page
// is held back by its unload prompt while the saves run; the desktop shell
// calls the page's close hook and closes once it has settled.
import { anyUnsaved, flushAllNotes } from '../../features/note/registry';

declare global {
  interface Window {
    __vaskel_before_close?: () => Promise<void>;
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
  window.__vaskel_before_close = flushAllNotes;
  return () => {
    window.removeEventListener('beforeunload', onBeforeUnload);
    delete window.__vaskel_before_close;
  };
}
