// Moves between views that the sidebar, the tree and the shortcuts share.
import type { NoteRef, TabRef } from '../ipc/types';
import { useTabStore } from './tabStore';
import { useVaultStore } from './vaultStore';
import { focusNoteEditor } from '../models/note/registry';
import { sameTab, tabKey, tabToView, viewToTab } from '../models/tabs/refs';

// Beside the current note; when no split comes of it (the view is no note,
// or the same one), the note is shown instead.
export function openToSide(note: NoteRef): void {
  const vault = useVaultStore.getState();
  if (note.kind === 'vault') vault.expandTo(note.rel);
  const current = viewToTab(vault.view);
  if (current) useTabStore.getState().openAside(current, note);
  if (!useTabStore.getState().split) vault.setView({ type: 'note', note });
}

// The close button, a middle click, the menu and ⌘W: in a split the pane
// before takes over (the second when it was the first); otherwise the tab
// after it, else the one before.
export function closeTab(tab: TabRef): void {
  const vault = useVaultStore.getState();
  const tabs = useTabStore.getState();
  const shown = viewToTab(vault.view);
  let next: TabRef | null = null;
  const isCurrent = sameTab(shown, tab);
  if (isCurrent) {
    const panes = tabs.split?.panes ?? [];
    const pane = panes.findIndex((p) => sameTab(p, tab));
    if (pane >= 0) next = panes[pane === 0 ? 1 : pane - 1];
    else {
      const at = tabs.tabs.findIndex((x) => sameTab(x, tab));
      next = tabs.tabs[at + 1] ?? tabs.tabs[at - 1] ?? null;
    }
  }
  tabs.close(tab);
  if (isCurrent) vault.setView(tabToView(next));
}

// ⌘1 to ⌘4 and ⌘.: only while split.
export function focusPane(n: number): boolean {
  const split = useTabStore.getState().split;
  if (!split || n < 0 || n >= split.panes.length) return false;
  const note = split.panes[n];
  useVaultStore.getState().setView({ type: 'note', note });
  // The editor takes the focus on the next frame, which a busy machine can
  // hold back: a key pressed meanwhile (the search panel's) keeps the focus
  // it gave, unless it went into the pane itself.
  const asked = document.activeElement;
  requestAnimationFrame(() => {
    const now = document.activeElement;
    const taken = !!now && now !== asked && now !== document.body;
    if (taken && now.closest('[data-pane]')?.getAttribute('data-pane') !== tabKey(note)) return;
    focusNoteEditor(tabKey(note));
  });
  return true;
}

export function focusNextPane(): boolean {
  const split = useTabStore.getState().split;
  if (!split) return false;
  const at = split.panes.findIndex((p) => sameTab(p, viewToTab(useVaultStore.getState().view)));
  return focusPane(at < 0 ? 0 : (at + 1) % split.panes.length);
}

export function stepHistory(direction: 'back' | 'forward'): boolean {
  const current = viewToTab(useVaultStore.getState().view);
  const tab = useTabStore.getState().step(direction, current);
  if (!tab) return false;
  useVaultStore.getState().setView(tabToView(tab), { record: false });
  return true;
}
