// The full search of the sidebar's search panel: query, filters, the last
// answer, and the searches kept for the open vault.
import { create } from 'zustand';
import { readStored, writeStored } from '../lib/storage';
import type { NoteHits, SearchResults } from '../models/search/types';
import { collapsedHeight } from '../models/search/rows';
import { readAnswer, wholeAnswer, type AnswerReader } from '../models/search/answer';
import { commandClient, countUsage } from '../ipc/commands';
import { toCommandError } from '../ipc/errors';
import { useUiStore } from './uiStore';

export interface KeptSearch {
  query: string;
  folder: string | null;
  tag: string | null;
}

export interface SearchState {
  query: string;
  folder: string | null;
  tag: string | null;
  // The last answer. Its notes may be those of the first screenful only,
  // for a frame: `noteCount` is how many the answer holds, and `answer`
  // moves with each new answer, not when the rest of one is read in.
  results: SearchResults | null;
  noteCount: number;
  answer: number;
  loading: boolean;
  error: string | null;
  focusNonce: number;
  saved: KeptSearch[];

  show(query?: string): void;
  close(): void;
  setQuery(query: string): void;
  setFolder(folder: string | null): void;
  setTag(tag: string | null): void;
  refresh(): void;
  reset(root: string): void;
  toggleSaved(): void;
  removeSaved(search: KeptSearch): void;
  apply(search: KeptSearch): void;
}

export const QUERY_DELAY_MS = 180;
const KEPT_PREFIX = 'vaskel:savedSearches:';

export function sameSearch(a: KeptSearch, b: KeptSearch): boolean {
  return (
    a.query.trim() === b.query.trim() &&
    (a.folder ?? null) === (b.folder ?? null) &&
    (a.tag ?? null) === (b.tag ?? null)
  );
}

const textOrNull = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

// Anything but an array reads as none; entries without a text query are dropped.
export function readKept(raw: string | null): KeptSearch[] {
  let parsed: unknown;
  try {
    parsed = raw === null ? null : JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter(
      (e): e is Record<string, unknown> =>
        !!e && typeof e === 'object' && typeof (e as { query?: unknown }).query === 'string',
    )
    .map((e) => ({ query: e.query as string, folder: textOrNull(e.folder), tag: textOrNull(e.tag) }));
}

let root = '';
let seq = 0;
let timer: ReturnType<typeof setTimeout> | undefined;
// The notes of the last answer not yet parsed, with the answer they belong to.
let rest: { answer: number; reader: AnswerReader; notes: NoteHits[]; started: boolean } | null = null;
// Notes read in one task.
const REST_STEP = 25;

// A long answer is drawn from the notes that fill the panel (which is never
// taller than the window), with room for the rows drawn around the view:
// parsing all of a 1-2 MB answer, and collecting what it leaves, held its
// first frame by tens of milliseconds.
const firstScreen = () => (typeof window === 'undefined' ? 1000 : window.innerHeight) + 400;

export const useSearchStore = create<SearchState>((set, get) => {
  const store = (saved: KeptSearch[]) => {
    set({ saved });
    if (root) writeStored(KEPT_PREFIX + root, JSON.stringify(saved));
  };

  // Only the answer of the latest search is taken.
  const run = () => {
    clearTimeout(timer);
    const mine = ++seq;
    const { query, folder, tag } = get();
    if (query.trim() === '' && !folder && !tag) {
      rest = null;
      set({ results: null, noteCount: 0, loading: false, error: null });
      return;
    }
    set({ loading: true });
    commandClient.searchVault(query, folder, tag).then(
      (got) => {
        if (mine !== seq) return;
        rest = null;
        let reader: AnswerReader;
        let shown: NoteHits[];
        try {
          reader = 'reply' in got ? readAnswer(got.reply) : wholeAnswer(got.value as SearchResults);
          shown = reader.next(firstScreen(), collapsedHeight);
        } catch (e) {
          set({ loading: false, error: toCommandError(e).message });
          return;
        }
        const answer = get().answer + 1;
        if (shown.length < reader.count) {
          const later = { answer, reader, notes: [], started: false };
          rest = later;
          // After the frame that paints the first notes; a hidden window
          // paints no frame, and reads the rest all the same.
          requestAnimationFrame(() => setTimeout(() => readRest(later)));
          setTimeout(() => readRest(later), 100);
        }
        set({
          results: { ...reader.results, notes: shown },
          noteCount: reader.count,
          answer,
          loading: false,
          error: null,
        });
      },
      (e) => {
        if (mine === seq) set({ loading: false, error: toCommandError(e).message });
      },
    );
  };

  // The rest of an answer, read a few notes a task so that the frames go on
  // while it comes in; shown once all of it is read.
  const readRest = (mine: NonNullable<typeof rest>) => {
    if (rest !== mine || mine.started) return;
    mine.started = true;
    const step = () => {
      const r = get().results;
      if (rest !== mine || mine.answer !== get().answer || !r) return;
      try {
        const got = mine.reader.next(REST_STEP, () => 1);
        mine.notes.push(...got);
        if (got.length > 0 && r.notes.length + mine.notes.length < mine.reader.count) {
          setTimeout(step);
          return;
        }
        rest = null;
        const notes = r.notes.concat(mine.notes);
        set({ results: { ...r, notes }, noteCount: notes.length });
      } catch (e) {
        rest = null;
        set({ error: toCommandError(e).message });
      }
    };
    step();
  };

  return {
    query: '',
    folder: null,
    tag: null,
    results: null,
    noteCount: 0,
    answer: 0,
    loading: false,
    error: null,
    focusNonce: 0,
    saved: [],

    show(query) {
      const ui = useUiStore.getState();
      if (!ui.searchOpen) countUsage('search_panel');
      ui.setSearchOpen(true);
      set((s) => ({ focusNonce: s.focusNonce + 1 }));
      if (query !== undefined && query !== get().query) {
        set({ query });
        run();
      }
    },
    close: () => useUiStore.getState().setSearchOpen(false),
    setQuery(query) {
      set({ query });
      clearTimeout(timer);
      timer = setTimeout(run, QUERY_DELAY_MS);
    },
    setFolder(folder) {
      set({ folder: folder || null });
      run();
    },
    setTag(tag) {
      set({ tag: tag || null });
      run();
    },
    refresh() {
      if (useUiStore.getState().searchOpen && get().results) run();
    },
    reset(vaultRoot) {
      clearTimeout(timer);
      seq++;
      rest = null;
      root = vaultRoot;
      useUiStore.getState().setSearchOpen(false);
      set({
        query: '',
        folder: null,
        tag: null,
        results: null,
        noteCount: 0,
        loading: false,
        error: null,
        saved: readKept(readStored(KEPT_PREFIX + vaultRoot)),
      });
    },
    toggleSaved() {
      const { query, folder, tag, saved } = get();
      const current = { query: query.trim(), folder, tag };
      if (!current.query && !folder && !tag) return;
      if (saved.some((s) => sameSearch(s, current))) store(saved.filter((s) => !sameSearch(s, current)));
      else store([current, ...saved]);
    },
    removeSaved(search) {
      store(get().saved.filter((s) => !sameSearch(s, search)));
    },
    apply(search) {
      set({ query: search.query, folder: search.folder ?? null, tag: search.tag ?? null });
      run();
    },
  };
});
