// What a stored session restores to: the tabs, panes and view that still
// make sense in the vault as it is now. Notes whose opening crashed the
// program last time are left closed and reported.
import type { NoteRef, TabRef, View } from '../../ipc/types';
import { emptyHistory, type NavHistory, type PaneState } from '../../models/tabs/panes';
import { isNote, sameTab, tabKey, tabToView } from '../../models/tabs/refs';
import type { TreeSort } from '../../models/tree/treeModel';
import { decodeHistory, decodeNoteRef, decodeTabRef, decodeView } from './record';

export interface TrayEntry {
  index: number;
  note: TabRef;
}

export interface RestoreInput {
  // The parsed record, or null when there is none.
  record: unknown;
  // The older list of set-aside tabs, sorted by index.
  tray: TrayEntry[];
  // The note keys ("vault:" + rel...) of notes whose opening crashed.
  crashed: ReadonlySet<string>;
  // The rels of the notes in the current tree.
  notes: ReadonlySet<string>;
  // Authorizes the external paths; resolves with those allowed.
  authorize(paths: string[]): Promise<ReadonlySet<string>>;
}

export interface RestoreResult {
  tabs: TabRef[];
  panes: PaneState;
  view: View;
  treeSort: TreeSort | null;
  leftClosed: NoteRef[];
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function parseTray(text: string | null): TrayEntry[] {
  if (text === null) return [];
  try {
    const list = JSON.parse(text);
    if (!Array.isArray(list)) return [];
    const out: TrayEntry[] = [];
    for (const e of list) {
      if (!isObject(e) || typeof e.index !== 'number' || !Number.isFinite(e.index)) continue;
      const note = decodeTabRef(e.note);
      if (note) out.push({ index: e.index, note });
    }
    return out.sort((a, b) => a.index - b.index);
  } catch {
    return [];
  }
}

export async function restoreSession(input: RestoreInput): Promise<RestoreResult | null> {
  const record = isObject(input.record)
    ? input.record
    : input.record === null && input.tray.length > 0
      ? { tabs: [], view: null }
      : null;
  if (!record) return null;

  // Tabs, with the set-aside notes put back at their places.
  const tabs: TabRef[] = [];
  for (const e of Array.isArray(record.tabs) ? record.tabs : []) {
    const tab = decodeTabRef(e);
    if (tab && !tabs.some((x) => sameTab(x, tab))) tabs.push(tab);
  }
  for (const { index, note } of input.tray) {
    if (tabs.some((x) => sameTab(x, note))) continue;
    tabs.splice(Math.min(Math.max(0, index), tabs.length), 0, note);
  }
  const view = decodeView(record.view);

  const externals = new Set<string>();
  for (const tab of tabs) if (tab.kind === 'external') externals.add(tab.path);
  if (view?.type === 'note' && view.note.kind === 'external') externals.add(view.note.path);
  let allowed: ReadonlySet<string> = new Set();
  if (externals.size > 0) allowed = await input.authorize([...externals]).catch(() => new Set<string>());

  const leftClosed: NoteRef[] = [];
  const keep = (tab: TabRef): boolean => {
    if (!isNote(tab)) return true;
    if (input.crashed.has(tabKey(tab))) {
      if (!leftClosed.some((n) => sameTab(n, tab))) leftClosed.push(tab);
      return false;
    }
    return tab.kind === 'vault' ? input.notes.has(tab.rel) : allowed.has(tab.path);
  };
  const keptTabs = tabs.filter(keep);

  // Panes: each must be a kept note; its history filtered by the same rule.
  const panesRecord = isObject(record.panes) ? record.panes : {};
  const split = isObject(panesRecord.split) ? panesRecord.split : null;
  const panes: NoteRef[] = [];
  const histories: NavHistory[] = [];
  const sizes: number[] = [];
  if (split && Array.isArray(split.panes)) {
    split.panes.forEach((p, i) => {
      const note = decodeNoteRef(p);
      if (!note || !keep(note) || panes.some((x) => sameTab(x, note))) return;
      let history = decodeHistory(Array.isArray(split.histories) ? split.histories[i] : null, keep);
      const current = history.entries[history.index];
      if (!sameTab(current, note)) {
        const entries = [
          ...history.entries.slice(0, history.index + 1),
          note,
          ...history.entries.slice(history.index + 1),
        ];
        history = { entries, index: history.index + 1 };
      }
      const size = Array.isArray(split.sizes) ? split.sizes[i] : undefined;
      panes.push(note);
      histories.push(history);
      sizes.push(typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : 1);
    });
  }
  let paneState: PaneState;
  if (panes.length >= 2) {
    const sum = sizes.reduce((a, b) => a + b, 0);
    paneState = { split: { panes, sizes: sizes.map((s) => s / sum), histories }, solo: emptyHistory() };
    for (const p of panes) if (!keptTabs.some((x) => sameTab(x, p))) keptTabs.push(p);
  } else {
    paneState = { split: null, solo: histories[0] ?? decodeHistory(panesRecord.solo, keep) };
  }

  // The view: in a split, the pane the record showed, else the first pane.
  let shown: TabRef | null;
  const wanted = view?.type === 'note' ? view.note : view ? { kind: view.type } : null;
  if (paneState.split) {
    shown = paneState.split.panes.find((p) => sameTab(p, wanted)) ?? paneState.split.panes[0];
  } else if (wanted && keep(wanted)) {
    shown = wanted;
  } else {
    shown = keptTabs[0] ?? null;
  }

  const sort = record.treeSort === 'name' || record.treeSort === 'modified' ? record.treeSort : null;
  return { tabs: keptTabs, panes: paneState, view: tabToView(shown), treeSort: sort, leftClosed };
}
