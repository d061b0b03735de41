// The vault store's entry operations: create, rename, move and delete
// notes and folders, today's note, external notes. Each catches its own
// failures and shows them; several entries go on after a failed one.
import { notify, toastError } from '../components/toast';
import { remapRel, isUnder, sameTab, tabKey, viewToTab, tabToView } from '../models/tabs/refs';
import { openingKey, takeOpeningGuard } from '../lib/openingGuard';
import { startEarly } from '../models/note/earlyOpen';
import {
  ancestors,
  baseName,
  findNode,
  isValidMoveTarget,
  noteNodes,
  normaliseEntries,
  parentOf,
  stripNoteExt,
  walk,
} from '../models/tree/treeModel';
import { flushAllNotes } from '../models/note/registry';
import { endTitleKeys, holdTitleKeys } from '../models/note/titleTypeahead';
import { commandClient } from '../ipc/commands';
import type { ExternalNote, NoteRef, RenameOutcome, TabRef } from '../ipc/types';
import { t } from '../texts';
import { useTabStore } from './tabStore';
import { useVaultStore, writePinned } from './vaultStore';

const vault = () => useVaultStore.getState();

function linksToast(files: number): void {
  if (files === 1) notify(t('toast.linksRewritten.one'));
  else if (files > 1) notify(t('toast.linksRewritten.other', { count: files }));
}

// Every rel equal to or inside `from` takes the prefix `to`; duplicates go.
function remapList(list: string[], from: string, to: string): string[] {
  return [...new Set(list.map((r) => remapRel(r, from, to)))];
}

// Runs an operation; a failure shows its message and gives no result.
async function orToast<T>(run: () => Promise<T | null>): Promise<T | null> {
  try {
    return await run();
  } catch (e) {
    toastError(e);
    return null;
  }
}

// Recent notes, pins, tabs and the view follow an entry that moved.
function followMove(from: string, to: string): void {
  const s = vault();
  const pinned = remapList(s.pinned, from, to);
  const pinsChanged = pinned.length !== s.pinned.length || pinned.some((r, i) => r !== s.pinned[i]);
  useVaultStore.setState({ recentNotes: remapList(s.recentNotes, from, to), pinned });
  if (pinsChanged) void writePinned(pinned);
  useTabStore.getState().remap(from, to);
  const view = vault().view;
  if (view?.type === 'note' && view.note.kind === 'vault' && isUnder(view.note.rel, from)) {
    useVaultStore.setState({ view: { type: 'note', note: { kind: 'vault', rel: remapRel(view.note.rel, from, to) } } });
  }
}

export function openNote(note: NoteRef): void {
  // A note in no tab yet gets a pane that reads it: the reads go out now,
  // before the pane is rendered.
  if (note.kind === 'vault' && !useTabStore.getState().tabs.some((tab) => sameTab(tab, note))) {
    const { rel } = note;
    const key = openingKey(vault().root, tabKey(note));
    startEarly(key, () => ({
      text: commandClient.readNote(rel),
      writable: commandClient.noteWritable(rel),
      guard: takeOpeningGuard(key),
    }));
  }
  vault().setView({ type: 'note', note });
}

// A new note opens with its title ready for typing; what is typed before
// it is there goes into that title.
async function withTitleKeys(make: () => Promise<string | null>): Promise<string | null> {
  holdTitleKeys();
  const rel = await make();
  if (rel === null) endTitleKeys();
  return rel;
}

export function createNote(folder: string): Promise<string | null> {
  return withTitleKeys(() =>
    orToast(async () => {
      const rel = await commandClient.createNote(folder, t('common.untitled'));
      await vault().refreshTree();
      vault().expandTo(rel);
      const note: NoteRef = { kind: 'vault', rel };
      openNote(note);
      useTabStore.getState().requestTitleFocus(note);
      return rel;
    }),
  );
}

// Creates the note at exactly this rel, making its missing folders first.
export async function createNoteAtRel(rel: string): Promise<string | null> {
  return orToast(async () => {
    for (const folder of ancestors(rel)) {
      if (findNode(vault().tree, folder)?.kind === 'folder') continue;
      const made = await commandClient.createFolder(parentOf(folder), baseName(folder));
      if (made !== folder) {
        await vault().refreshTree();
        return null;
      }
    }
    const created = await commandClient.createNote(parentOf(rel), stripNoteExt(baseName(rel)));
    await vault().refreshTree();
    return created;
  });
}

export async function createFolder(parent: string, name: string): Promise<string | null> {
  return orToast(async () => {
    const rel = await commandClient.createFolder(parent, name);
    await vault().refreshTree();
    // One level below, so the new folder itself shows open.
    vault().expandTo(`${rel}/_`);
    return rel;
  });
}

export function createNoteFromTemplate(name: string, folder: string): Promise<string | null> {
  return withTitleKeys(() =>
    orToast(async () => {
      const text = await commandClient.readTemplate(name);
      const rel = await commandClient.createNote(folder, t('common.untitled'));
      if (text !== '') await commandClient.writeNote(rel, text);
      await vault().refreshTree();
      const note: NoteRef = { kind: 'vault', rel };
      openNote(note);
      useTabStore.getState().requestTitleFocus(note);
      return rel;
    }),
  );
}

const pad = (n: number) => String(n).padStart(2, '0');

export function dailyRel(date: Date): string {
  return `journal/${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}.md`;
}

// Today's note opens the note that is there, whatever its letter case,
// and is created (in the journal folder that is there) only when none is.
export async function openDailyNote(date: Date = new Date()): Promise<string | null> {
  return orToast(async () => {
    const wanted = dailyRel(date);
    const lower = wanted.toLowerCase();
    const existing = noteNodes(vault().tree).find((n) => n.rel.toLowerCase() === lower);
    let rel = existing?.rel ?? null;
    if (!rel) {
      const folder = [...walk(vault().tree)].find((n) => n.kind === 'folder' && n.rel.toLowerCase() === 'journal');
      const target = folder ? `${folder.rel}/${baseName(wanted)}` : wanted;
      const template = await commandClient.readTemplate('daily').catch(() => '');
      rel = await createNoteAtRel(target);
      if (!rel) return null;
      if (template !== '') await commandClient.writeNote(rel, template);
    }
    vault().expandTo(rel);
    openNote({ kind: 'vault', rel });
    return rel;
  });
}

export async function renameEntry(rel: string, name: string): Promise<string | null> {
  let outcome: RenameOutcome;
  // Open notes are saved first, so no save lands on a name that is gone.
  await flushAllNotes();
  try {
    outcome = await commandClient.renameEntry(rel, name);
  } catch (e) {
    toastError(e);
    return null;
  }
  await vault().refreshTree();
  followMove(rel, outcome.next);
  useTabStore.getState().applyLinkRewrites(outcome.rewrites);
  linksToast(outcome.files.length);
  return outcome.next;
}

export async function moveEntries(rels: string[], folder: string): Promise<void> {
  const entries = normaliseEntries(rels).filter((r) => isValidMoveTarget(r, folder));
  if (entries.length === 0) return;
  await flushAllNotes();
  const moved: [string, string][] = [];
  const files = new Set<string>();
  for (const rel of entries) {
    try {
      const outcome = await commandClient.moveEntry(rel, folder);
      moved.push([rel, outcome.next]);
      useTabStore.getState().applyLinkRewrites(outcome.rewrites);
      outcome.files.forEach((f) => files.add(f));
    } catch (e) {
      toastError(e);
    }
  }
  if (moved.length === 0) return;
  await vault().refreshTree();
  for (const [from, to] of moved) followMove(from, to);
  vault().expandTo(moved[0][1]);
  linksToast(files.size);
  if (moved.length > 1) notify(t('tree.movedMany', { count: moved.length }));
}

export const moveEntry = (rel: string, folder: string) => moveEntries([rel], folder);

export async function deleteEntries(rels: string[]): Promise<void> {
  const entries = normaliseEntries(rels);
  await flushAllNotes();
  const deleted: string[] = [];
  for (const rel of entries) {
    try {
      await commandClient.deleteEntry(rel);
      deleted.push(rel);
    } catch (e) {
      toastError(e);
    }
  }
  if (deleted.length === 0) return;
  const gone = (rel: string) => deleted.some((d) => isUnder(rel, d));
  const goneTab = (tab: TabRef) => tab.kind === 'vault' && gone(tab.rel);
  const view = vault().view;
  const tabsBefore = useTabStore.getState().tabs;
  await vault().refreshTree();
  const s = vault();
  const pinned = s.pinned.filter((r) => !gone(r));
  useVaultStore.setState({ recentNotes: s.recentNotes.filter((r) => !gone(r)), pinned });
  if (pinned.length !== s.pinned.length) void writePinned(pinned);
  for (const rel of deleted) useTabStore.getState().removeUnder(rel);
  const shown = viewToTab(view);
  if (shown && goneTab(shown)) {
    const at = tabsBefore.findIndex((tab) => sameTab(tab, shown));
    const after = tabsBefore.slice(at + 1).find((tab) => !goneTab(tab));
    const remaining = useTabStore.getState().tabs;
    const next = after ?? remaining[remaining.length - 1] ?? null;
    vault().setView(tabToView(next));
  }
  if (deleted.length === 1) notify(t('toast.movedToTrash'), { description: stripNoteExt(baseName(deleted[0])) });
  else notify(t('tree.trashedMany', { count: deleted.length }));
}

export const deleteEntry = (rel: string) => deleteEntries([rel]);

export async function renameExternalNote(path: string, name: string): Promise<void> {
  try {
    const note = await commandClient.renameExternalNote(path, name);
    const from: NoteRef = { kind: 'external', path };
    const to: NoteRef = { kind: 'external', path: note.path };
    useTabStore.getState().replace(from, to);
    const view = vault().view;
    if (view?.type === 'note' && sameTab(view.note, from)) useVaultStore.setState({ view: { type: 'note', note: to } });
  } catch (e) {
    toastError(e);
  }
}

export async function deleteExternalNote(path: string): Promise<void> {
  try {
    await commandClient.deleteExternalNote(path);
    const tab: NoteRef = { kind: 'external', path };
    const tabs = useTabStore.getState().tabs;
    const at = tabs.findIndex((x) => sameTab(x, tab));
    useTabStore.getState().close(tab);
    const view = vault().view;
    if (view?.type === 'note' && sameTab(view.note, tab)) {
      const next = tabs[at + 1] ?? tabs[at - 1] ?? null;
      vault().setView(tabToView(next && !sameTab(next, tab) ? next : null));
    }
    notify(t('toast.movedToTrash'), { description: baseName(path.replace(/\\/g, '/')) });
  } catch (e) {
    toastError(e);
  }
}

// Collapses "." and ".." and doubled separators, so that
// <root>/notes/../x.md is no note of the vault.
export function normalisePath(path: string): string {
  const absolute = path.startsWith('/');
  const parts: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.length > 0 && parts[parts.length - 1] !== '..') parts.pop();
      else if (!absolute) parts.push('..');
      continue;
    }
    parts.push(part);
  }
  return (absolute ? '/' : '') + parts.join('/');
}

// A file under the vault's notes folder opens as a vault note, anything
// else as an external note.
export function noteRefOf(root: string, path: string): NoteRef {
  const clean = normalisePath(path);
  const prefix = `${normalisePath(root).replace(/\/+$/, '')}/notes/`;
  if (clean.startsWith(prefix) && clean.length > prefix.length)
    return { kind: 'vault', rel: clean.slice(prefix.length) };
  return { kind: 'external', path };
}

export function openExternalNotes(notes: ExternalNote[]): void {
  const s = vault();
  if (s.status !== 'ready') return;
  for (const n of notes) {
    const ref = noteRefOf(s.root, n.path);
    if (ref.kind === 'vault') vault().expandTo(ref.rel);
    openNote(ref);
  }
}

export async function chooseExternalNotes(): Promise<void> {
  try {
    openExternalNotes(await commandClient.chooseExternalNotes());
  } catch (e) {
    toastError(e);
  }
}
