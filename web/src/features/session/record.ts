// The session record of one vault, as stored under "vaskel:session:" +
// root: the tabs, the view, the tree order and the panes. Decoding is
// lenient element by element: a malformed element is dropped, the others
// stay.
import type { NoteRef, TabRef, View } from '../../ipc/types';
import { emptyHistory, HISTORY_LIMIT, type NavHistory, type PaneState } from '../../models/tabs/panes';
import type { TreeSort } from '../../models/tree/treeModel';

export interface SessionRecord {
  tabs: TabRef[];
  view: View;
  treeSort: TreeSort;
  panes: {
    split: { panes: NoteRef[]; sizes: number[]; histories: NavHistory[] } | null;
    solo: NavHistory;
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function decodeNoteRef(v: unknown): NoteRef | null {
  if (!isObject(v)) return null;
  if (v.kind === 'vault' && typeof v.rel === 'string' && v.rel !== '') return { kind: 'vault', rel: v.rel };
  if (v.kind === 'external' && typeof v.path === 'string' && v.path !== '') return { kind: 'external', path: v.path };
  return null;
}

// A plain string is an older record's vault rel.
export function decodeTabRef(v: unknown): TabRef | null {
  if (typeof v === 'string') return v === '' ? null : { kind: 'vault', rel: v };
  if (!isObject(v)) return null;
  if (v.kind === 'graph' || v.kind === 'projects' || v.kind === 'library') return { kind: v.kind };
  return decodeNoteRef(v);
}

export function decodeView(v: unknown): View {
  if (!isObject(v)) return null;
  if (v.type === 'note') {
    const note =
      decodeNoteRef(v.note) ??
      (typeof v.rel === 'string' && v.rel !== '' ? { kind: 'vault' as const, rel: v.rel } : null);
    return note ? { type: 'note', note } : null;
  }
  if (v.type === 'graph' || v.type === 'projects' || v.type === 'library') return { type: v.type };
  return null;
}

// Entries that decode stay; the index moves to the last kept entry at or
// before it.
export function decodeHistory(v: unknown, keep: (tab: TabRef) => boolean = () => true): NavHistory {
  if (!isObject(v) || !Array.isArray(v.entries)) return emptyHistory();
  const index = typeof v.index === 'number' && Number.isInteger(v.index) ? v.index : v.entries.length - 1;
  const kept: { tab: TabRef; at: number }[] = [];
  v.entries.forEach((e, at) => {
    const tab = decodeTabRef(e);
    if (tab && keep(tab)) kept.push({ tab, at });
  });
  if (kept.length === 0) return emptyHistory();
  let next = -1;
  kept.forEach((k, i) => {
    if (k.at <= index) next = i;
  });
  const entries = kept.map((k) => k.tab);
  const overflow = Math.max(0, entries.length - HISTORY_LIMIT);
  return { entries: entries.slice(overflow), index: Math.max(0, (next < 0 ? 0 : next) - overflow) };
}

export function encodeRecord(tabs: TabRef[], view: View, treeSort: TreeSort, panes: PaneState): SessionRecord {
  return { tabs, view, treeSort, panes: { split: panes.split, solo: panes.solo } };
}

export function sessionKey(root: string): string {
  return `vaskel:session:${root}`;
}
