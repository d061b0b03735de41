// The tab strip, the split panes with their histories, and the one-shot
// requests other views send to an open note (scroll to top, reveal a line
// or heading, focus the title, follow moved links, show its history or a
// change, run a note action) or to every view of notes (read them again).
import { create } from 'zustand';
import type { LinkRewrite, NoteRef, TabRef } from '../ipc/types';
import { countUsage } from '../ipc/commands';
import {
  closePane,
  closeSplit,
  emptyPanes,
  filterHistory,
  followFocus,
  leavePanes,
  mapTabs,
  maxPanesFor,
  openAside,
  remapTab,
  setSplitSizes,
  step,
  swapPane,
  uniqueTabs,
  type PaneState,
} from '../models/tabs/panes';
import { isUnder, sameTab, tabKey } from '../models/tabs/refs';

interface Request {
  key: string;
  nonce: number;
}

/** One outside change of a note, as the change view shows it. */
export interface NoteChange {
  rel: string;
  by: string | null;
  before: string;
  after: string;
  at: number;
}

/** Who changed notes on disk; a view skips the reads its own writes asked for. */
export type NotesChangedBy = 'tasks' | null;

export interface TabState extends PaneState {
  tabs: TabRef[];
  scrollTopReq: Request | null;
  revealReq: (Request & { text: string }) | null;
  headingRevealReq: (Request & { heading: string }) | null;
  titleFocusReq: Request | null;
  linkRewritesReq: { rewrites: LinkRewrite[]; nonce: number } | null;
  historyReq: Request | null;
  changeReq: (Request & { change: NoteChange }) | null;
  noteActionReq: (Request & { action: string }) | null;
  notesChangedReq: { by: NotesChangedBy; nonce: number } | null;

  open(tab: TabRef): void;
  openAside(from: TabRef, to: TabRef): boolean;
  closePane(tab: TabRef): void;
  closeSplit(current: TabRef | null): void;
  swapPane(tab: TabRef): void;
  step(direction: 'back' | 'forward', current: TabRef | null): TabRef | null;
  setSplitSizes(sizes: number[]): void;
  followFocus(prev: TabRef | null, next: TabRef | null, record?: boolean): void;
  close(tab: TabRef): void;
  closeMany(tabs: TabRef[]): void;
  replace(from: TabRef, to: TabRef): void;
  remap(fromRel: string, toRel: string): void;
  removeUnder(rel: string): void;
  requestScrollTop(note: NoteRef): void;
  requestTitleFocus(note: NoteRef): void;
  requestReveal(note: NoteRef, text: string): void;
  requestHeadingReveal(note: NoteRef, heading: string): void;
  applyLinkRewrites(rewrites: LinkRewrite[]): void;
  requestHistory(note: NoteRef): void;
  requestChange(note: NoteRef, change: NoteChange): void;
  requestNoteAction(note: NoteRef, action: string): void;
  // Notes changed on disk outside the editors: every view of notes reads them again.
  notesChanged(by?: NotesChangedBy): void;
  // The session restore sets the whole state at once.
  restore(tabs: TabRef[], panes: PaneState): void;
  clear(): void;
}

// Tabs that were renamed or moved, new key -> old key, so that a view can
// stay mounted across the change and take its new name in place.
const moves = new Map<string, string>();

export function movedFrom(key: string): string | undefined {
  return moves.get(key);
}

function recordMoves(before: TabRef[], after: TabRef[]): void {
  before.forEach((t, i) => {
    const from = tabKey(t);
    const to = tabKey(after[i]);
    if (from !== to) moves.set(to, from);
  });
}

const panesOf = (s: TabState): PaneState => ({ split: s.split, solo: s.solo });
const nextNonce = (r: { nonce: number } | null) => (r ? r.nonce + 1 : 1);

function windowWidth(): number {
  return typeof window === 'undefined' ? 1440 : window.innerWidth;
}

const empty = () => ({
  tabs: [] as TabRef[],
  ...emptyPanes(),
  scrollTopReq: null,
  revealReq: null,
  headingRevealReq: null,
  titleFocusReq: null,
  linkRewritesReq: null,
  historyReq: null,
  changeReq: null,
  noteActionReq: null,
  notesChangedReq: null,
});

export const useTabStore = create<TabState>((set, get) => {
  const setPanes = (p: PaneState) => set({ split: p.split, solo: p.solo });
  const without = (drop: (t: TabRef) => boolean) => {
    const s = get();
    set({ tabs: s.tabs.filter((t) => !drop(t)), ...leavePanes(panesOf(s), drop) });
  };
  return {
    ...empty(),
    open(tab) {
      if (!get().tabs.some((t) => sameTab(t, tab))) set({ tabs: [...get().tabs, tab] });
    },
    openAside(from, to) {
      const s = get();
      const cur = panesOf(s);
      const next = openAside(cur, from, to, maxPanesFor(windowWidth()));
      if (next === cur) return false;
      if (!s.split) countUsage('split');
      get().open(to);
      setPanes(next);
      return true;
    },
    closePane: (tab) => setPanes(closePane(panesOf(get()), tab)),
    closeSplit: (current) => setPanes(closeSplit(panesOf(get()), current)),
    swapPane: (tab) => setPanes(swapPane(panesOf(get()), tab)),
    step(direction, current) {
      const r = step(panesOf(get()), direction, current);
      if (r.tab) setPanes(r.state);
      return r.tab;
    },
    setSplitSizes: (sizes) => setPanes(setSplitSizes(panesOf(get()), sizes)),
    followFocus: (prev, next, record = true) => setPanes(followFocus(panesOf(get()), prev, next, record)),
    close: (tab) => without((t) => sameTab(t, tab)),
    closeMany(tabs) {
      const keys = new Set(tabs.map(tabKey));
      without((t) => keys.has(tabKey(t)));
    },
    replace(from, to) {
      const s = get();
      const swap = (t: TabRef) => (sameTab(t, from) ? to : t);
      recordMoves(s.tabs, s.tabs.map(swap));
      set({ tabs: uniqueTabs(s.tabs.map(swap)), ...mapTabs(panesOf(s), swap) });
    },
    remap(fromRel, toRel) {
      const s = get();
      const f = (t: TabRef) => remapTab(t, fromRel, toRel);
      recordMoves(s.tabs, s.tabs.map(f));
      set({ tabs: uniqueTabs(s.tabs.map(f)), ...mapTabs(panesOf(s), f) });
    },
    removeUnder(rel) {
      const drop = (t: TabRef) => t.kind === 'vault' && isUnder(t.rel, rel);
      const s = get();
      const left = leavePanes(panesOf(s), drop);
      set({
        tabs: s.tabs.filter((t) => !drop(t)),
        solo: filterHistory(left.solo, drop),
        split: left.split
          ? { ...left.split, histories: left.split.histories.map((h) => filterHistory(h, drop)) }
          : null,
      });
    },
    requestScrollTop: (note) => set((s) => ({ scrollTopReq: { key: tabKey(note), nonce: nextNonce(s.scrollTopReq) } })),
    requestTitleFocus: (note) =>
      set((s) => ({ titleFocusReq: { key: tabKey(note), nonce: nextNonce(s.titleFocusReq) } })),
    requestReveal: (note, text) =>
      set((s) => ({ revealReq: { key: tabKey(note), text, nonce: nextNonce(s.revealReq) } })),
    requestHeadingReveal: (note, heading) =>
      set((s) => ({ headingRevealReq: { key: tabKey(note), heading, nonce: nextNonce(s.headingRevealReq) } })),
    applyLinkRewrites(rewrites) {
      if (rewrites.length === 0) return;
      set((s) => ({ linkRewritesReq: { rewrites, nonce: nextNonce(s.linkRewritesReq) } }));
    },
    requestHistory: (note) => set((s) => ({ historyReq: { key: tabKey(note), nonce: nextNonce(s.historyReq) } })),
    requestChange: (note, change) =>
      set((s) => ({ changeReq: { key: tabKey(note), change, nonce: nextNonce(s.changeReq) } })),
    requestNoteAction: (note, action) =>
      set((s) => ({ noteActionReq: { key: tabKey(note), action, nonce: nextNonce(s.noteActionReq) } })),
    notesChanged: (by = null) => set((s) => ({ notesChangedReq: { by, nonce: nextNonce(s.notesChangedReq) } })),
    restore: (tabs, panes) => set({ tabs: uniqueTabs(tabs), split: panes.split, solo: panes.solo }),
    clear: () => set({ tabs: [], ...emptyPanes() }),
  };
});

/**
 * Serves each request `pick` reads as it is made, every one even when several
 * come before the next render; for views that are not panes. Returns the
 * unsubscribe.
 */
export function onRequest<R>(pick: (s: TabState) => R | null, serve: (r: R) => void): () => void {
  return useTabStore.subscribe((s, prev) => {
    const r = pick(s);
    if (r !== null && r !== pick(prev)) serve(r);
  });
}
