// Saving and restoring the session of each vault: the tabs, the view, the
// tree order and the panes, kept in local storage under the vault's root.
import { takeOpeningAtUnload } from '../../lib/openingGuard';
import { readStored, removeStored, writeStored } from '../../lib/storage';
import { warn } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';
import { noteDisplayName } from '../../models/tabs/refs';
import { noteRels } from '../../models/tree/treeModel';
import { encodeRecord, sessionKey } from './record';
import { parseTray, restoreSession } from './restore';

// The crash guard's list is asked once per page load; each restore takes
// out the keys of its own vault. Notes the previous page was still opening
// when it was reloaded or left did not crash anything.
let crashed: Promise<Set<string>> | null = null;

function crashedKeys(): Promise<Set<string>> {
  crashed ??= commandClient.takeCrashedNotes().then(
    (keys) => {
      const unloaded = takeOpeningAtUnload();
      return new Set(
        Array.isArray(keys) ? keys.filter((k): k is string => typeof k === 'string' && !unloaded.has(k)) : [],
      );
    },
    () => {
      takeOpeningAtUnload();
      return new Set<string>();
    },
  );
  return crashed;
}

export async function takeCrashedFor(root: string): Promise<Set<string>> {
  const all = await crashedKeys();
  const prefix = `${root}\n`;
  const mine = new Set<string>();
  for (const key of [...all]) {
    if (!key.startsWith(prefix)) continue;
    all.delete(key);
    mine.add(key.slice(prefix.length));
  }
  return mine;
}

// The root whose restore has finished: only its session is saved, so a
// save while the stored record is still being read cannot wipe it.
let restoredRoot: string | null = null;

export function sessionRestored(root: string): boolean {
  return restoredRoot === root;
}

function readRecord(root: string): unknown {
  let text = readStored(sessionKey(root));
  if (text === null) {
    text = readStored(`tolvo:session:${root}`);
    if (text !== null) writeStored(sessionKey(root), text);
  }
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Restores the session of `root` into the stores; `cancelled` tells that
// the window moved on to another vault meanwhile.
export async function restoreVaultSession(root: string, cancelled: () => boolean = () => false): Promise<void> {
  try {
    await restore(root, cancelled);
  } finally {
    // Saving resumes once the stored record has been read and applied,
    // even when something failed on the way.
    if (!cancelled()) restoredRoot = root;
  }
}

async function restore(root: string, cancelled: () => boolean): Promise<void> {
  const trayKey = `vaskel:tray:${root}`;
  const tray = parseTray(readStored(trayKey));
  removeStored(trayKey);
  const crashedNotes = await takeCrashedFor(root);
  if (cancelled()) return;
  const record = readRecord(root);
  const result = await restoreSession({
    record,
    tray,
    crashed: crashedNotes,
    notes: noteRels(useVaultStore.getState().tree),
    authorize: async (paths) => new Set((await commandClient.authorizeExternalNotes(paths)).map((n) => n.path)),
  });
  if (cancelled()) return;
  if (result) {
    const vault = useVaultStore.getState();
    useTabStore.getState().restore(result.tabs, result.panes);
    if (result.treeSort) vault.setTreeSort(result.treeSort);
    vault.setView(result.view);
    if (result.leftClosed.length > 0) {
      const text =
        result.leftClosed.length === 1
          ? t('session.leftClosed', { title: noteDisplayName(result.leftClosed[0]) })
          : t('session.leftClosedMany', { count: result.leftClosed.length });
      warn(text, { description: t('session.leftClosedHint'), duration: 10_000 });
    }
  }
}

export function saveSessionNow(): void {
  const vault = useVaultStore.getState();
  if (vault.status !== 'ready' || !vault.root || !sessionRestored(vault.root)) return;
  const tabs = useTabStore.getState();
  const record = encodeRecord(tabs.tabs, vault.view, vault.treeSort, { split: tabs.split, solo: tabs.solo });
  writeStored(sessionKey(vault.root), JSON.stringify(record));
}

// One debounced save 250 ms after the last change of the tabs, the split,
// the single pane's history, the view or the tree order, and one at once
// when the page is about to unload.
export function startSessionSaving(delay = 250): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      saveSessionNow();
    }, delay);
  };
  const stopTabs = useTabStore.subscribe((s, prev) => {
    if (s.tabs !== prev.tabs || s.split !== prev.split || s.solo !== prev.solo) schedule();
  });
  const stopVault = useVaultStore.subscribe((s, prev) => {
    if (s.view !== prev.view || s.treeSort !== prev.treeSort) schedule();
  });
  const onUnload = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    saveSessionNow();
  };
  window.addEventListener('beforeunload', onUnload);
  return () => {
    stopTabs();
    stopVault();
    window.removeEventListener('beforeunload', onUnload);
    if (timer) clearTimeout(timer);
  };
}
