// The full search of the sidebar's search panel: query, filters, the last
// answer, and the searches kept for the open vault.
import { create } from 'zustand';
import { readStored, writeStored } from '../lib/storage';
import type { SearchResults } from '../models/search/types';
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
  results: SearchResults | null;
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
      set({ results: null, loading: false, error: null });
      return;
    }
    set({ loading: true });
    commandClient.searchVault(query, folder, tag).then(
      (r) => {
        if (mine === seq) set({ results: r as unknown as SearchResults, loading: false, error: null });
      },
      (e) => {
        if (mine === seq) set({ loading: false, error: toCommandError(e).message });
      },
    );
  };

  return {
    query: '',
    folder: null,
    tag: null,
    results: null,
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
      root = vaultRoot;
      useUiStore.getState().setSearchOpen(false);
      set({
        query: '',
        folder: null,
        tag: null,
        results: null,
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
