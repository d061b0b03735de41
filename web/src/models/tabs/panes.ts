// Tabs, split panes and each pane's back/forward history, as pure
// functions over one state. The tab store holds the state; every change is
// one replacement of it.
import type { NoteRef, TabRef } from '../../ipc/types';
import { isNote, remapRel, sameTab, tabKey } from './refs';

export const HISTORY_LIMIT = 50;
export const MAX_PANES = 4;
export const MIN_PANE_PX = 280;

export interface NavHistory {
  entries: TabRef[];
  index: number;
}

export interface Split {
  panes: NoteRef[];
  sizes: number[];
  histories: NavHistory[];
}

export interface PaneState {
  split: Split | null;
  solo: NavHistory;
}

export const emptyHistory = (): NavHistory => ({ entries: [], index: -1 });
export const emptyPanes = (): PaneState => ({ split: null, solo: emptyHistory() });

// The most panes a window w wide holds: w / 360 rounded down, 2 to 4.
export function maxPanesFor(width: number): number {
  return Math.max(2, Math.min(MAX_PANES, Math.floor(width / 360)));
}

export function currentEntry(h: NavHistory): TabRef | null {
  return h.index >= 0 && h.index < h.entries.length ? h.entries[h.index] : null;
}

export function pushHistory(h: NavHistory, tab: TabRef): NavHistory {
  if (sameTab(currentEntry(h), tab)) return h;
  const entries = [...h.entries.slice(0, h.index + 1), tab];
  const overflow = Math.max(0, entries.length - HISTORY_LIMIT);
  const kept = entries.slice(overflow);
  return { entries: kept, index: kept.length - 1 };
}

const equalSizes = (n: number) => Array.from({ length: n }, () => 1 / n);

export function paneIndex(state: PaneState, tab: TabRef | null | undefined): number {
  if (!state.split || !tab) return -1;
  return state.split.panes.findIndex((p) => sameTab(p, tab));
}

// Opens `to` beside `from`; the state is returned unchanged when nothing
// happens.
export function openAside(state: PaneState, from: TabRef, to: TabRef, maxPanes: number): PaneState {
  if (!isNote(from) || !isNote(to) || sameTab(from, to)) return state;
  const at = paneIndex(state, from);
  if (!state.split || at < 0) {
    return {
      split: {
        panes: [from, to],
        sizes: [0.5, 0.5],
        histories: [pushHistory(state.solo, from), pushHistory(emptyHistory(), to)],
      },
      solo: emptyHistory(),
    };
  }
  const split = state.split;
  if (paneIndex(state, to) >= 0) return state;
  const fresh = pushHistory(emptyHistory(), to);
  if (split.panes.length >= maxPanes) {
    const replace = at + 1 < split.panes.length ? at + 1 : at - 1;
    const panes = split.panes.map((p, i) => (i === replace ? to : p));
    const histories = split.histories.map((h, i) => (i === replace ? fresh : h));
    return { ...state, split: { panes, sizes: split.sizes, histories } };
  }
  const panes = [...split.panes.slice(0, at + 1), to, ...split.panes.slice(at + 1)];
  const histories = [...split.histories.slice(0, at + 1), fresh, ...split.histories.slice(at + 1)];
  return { ...state, split: { panes, sizes: equalSizes(panes.length), histories } };
}

// The split ends; the solo history is the current tab's pane's (the first
// pane's when the tab is none or no pane).
export function closeSplit(state: PaneState, current: TabRef | null): PaneState {
  if (!state.split) return state;
  const at = paneIndex(state, current);
  return { split: null, solo: state.split.histories[at >= 0 ? at : 0] ?? emptyHistory() };
}

export function closePane(state: PaneState, tab: TabRef): PaneState {
  const at = paneIndex(state, tab);
  if (!state.split || at < 0) return state;
  const split = state.split;
  if (split.panes.length === 2) return { split: null, solo: split.histories[1 - at] };
  const panes = split.panes.filter((_, i) => i !== at);
  const histories = split.histories.filter((_, i) => i !== at);
  return { ...state, split: { panes, sizes: equalSizes(panes.length), histories } };
}

export function swapPane(state: PaneState, tab: TabRef): PaneState {
  const at = paneIndex(state, tab);
  if (!state.split || at < 0) return state;
  const other = at + 1 < state.split.panes.length ? at + 1 : at - 1;
  const swap = <T>(list: T[]) => list.map((x, i) => (i === at ? list[other] : i === other ? list[at] : x));
  return {
    ...state,
    split: { ...state.split, panes: swap(state.split.panes), histories: swap(state.split.histories) },
  };
}

export function setSplitSizes(state: PaneState, sizes: number[]): PaneState {
  if (!state.split || sizes.length !== state.split.panes.length) return state;
  return { ...state, split: { ...state.split, sizes: [...sizes] } };
}

// The history that Back and Forward walk for the current tab.
function historyOf(state: PaneState, current: TabRef | null): { history: NavHistory; pane: number } {
  if (!state.split) return { history: state.solo, pane: -1 };
  const at = paneIndex(state, current);
  return { history: at >= 0 ? state.split.histories[at] : emptyHistory(), pane: at };
}

export function step(
  state: PaneState,
  direction: 'back' | 'forward',
  current: TabRef | null,
): { state: PaneState; tab: TabRef | null } {
  const { history, pane } = historyOf(state, current);
  const others = state.split ? state.split.panes.filter((_, i) => i !== pane) : [];
  const shownElsewhere = (t: TabRef) => others.some((p) => sameTab(p, t));
  const order =
    direction === 'back'
      ? Array.from({ length: Math.max(0, history.index) }, (_, k) => history.index - 1 - k)
      : Array.from(
          { length: Math.max(0, history.entries.length - history.index - 1) },
          (_, k) => history.index + 1 + k,
        );
  const found = order.find((i) => !shownElsewhere(history.entries[i]));
  if (found === undefined) return { state, tab: null };
  const moved: NavHistory = { entries: history.entries, index: found };
  const tab = history.entries[found];
  if (!state.split) return { state: { ...state, solo: moved }, tab };
  const histories = state.split.histories.map((h, i) => (i === pane ? moved : h));
  return { state: { ...state, split: { ...state.split, histories } }, tab };
}

export function canStep(state: PaneState, direction: 'back' | 'forward', current: TabRef | null): boolean {
  return step(state, direction, current).tab !== null;
}

// Runs on every view change.
export function followFocus(state: PaneState, prev: TabRef | null, next: TabRef | null, record: boolean): PaneState {
  if (!state.split) {
    return record && next ? { ...state, solo: pushHistory(state.solo, next) } : state;
  }
  const split = state.split;
  const prevAt = paneIndex(state, prev);
  if (!next || !isNote(next)) {
    const base = prevAt >= 0 ? split.histories[prevAt] : emptyHistory();
    return { split: null, solo: record && next ? pushHistory(base, next) : base };
  }
  if (paneIndex(state, next) >= 0) return state;
  if (prevAt < 0) return { split: null, solo: record ? pushHistory(emptyHistory(), next) : emptyHistory() };
  const panes = split.panes.map((p, i) => (i === prevAt ? next : p));
  const histories = record ? split.histories.map((h, i) => (i === prevAt ? pushHistory(h, next) : h)) : split.histories;
  return { ...state, split: { ...split, panes, histories } };
}

// Panes whose tab is dropped leave with their histories; fewer than two
// left end the split.
export function leavePanes(state: PaneState, drop: (tab: TabRef) => boolean): PaneState {
  if (!state.split) return state;
  const keep = state.split.panes.map((p) => !drop(p));
  if (keep.every(Boolean)) return state;
  const panes = state.split.panes.filter((_, i) => keep[i]);
  const histories = state.split.histories.filter((_, i) => keep[i]);
  if (panes.length < 2) return { split: null, solo: histories[0] ?? emptyHistory() };
  return { ...state, split: { panes, sizes: equalSizes(panes.length), histories } };
}

// Drops the entries `drop` names, then entries equal to the one before;
// the index goes to the last kept entry at or before it.
export function filterHistory(h: NavHistory, drop: (tab: TabRef) => boolean): NavHistory {
  const kept: { tab: TabRef; at: number }[] = [];
  h.entries.forEach((tab, at) => {
    if (drop(tab)) return;
    if (kept.length > 0 && sameTab(kept[kept.length - 1].tab, tab)) return;
    kept.push({ tab, at });
  });
  if (kept.length === 0) return emptyHistory();
  let index = -1;
  kept.forEach((k, i) => {
    if (k.at <= h.index) index = i;
  });
  return { entries: kept.map((k) => k.tab), index: index < 0 ? 0 : index };
}

export function mapTabs(state: PaneState, f: (tab: TabRef) => TabRef): PaneState {
  const mapHistory = (h: NavHistory): NavHistory => ({ entries: h.entries.map(f), index: h.index });
  return {
    solo: mapHistory(state.solo),
    split: state.split
      ? {
          panes: state.split.panes.map((p) => f(p) as NoteRef),
          sizes: state.split.sizes,
          histories: state.split.histories.map(mapHistory),
        }
      : null,
  };
}

export function remapTab(tab: TabRef, from: string, to: string): TabRef {
  if (tab.kind !== 'vault') return tab;
  const rel = remapRel(tab.rel, from, to);
  return rel === tab.rel ? tab : { kind: 'vault', rel };
}

export function uniqueTabs(tabs: TabRef[]): TabRef[] {
  const seen = new Set<string>();
  return tabs.filter((t) => {
    const k = tabKey(t);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}
