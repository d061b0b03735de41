// The main window's shell state, and the open/closed flags of its dialogs.
import { create } from 'zustand';
import { broadcastSettings } from '../lib/broadcast';
import { readStored, removeStored, writeStored } from '../lib/storage';
import type { ReleaseRecord } from '../models/updates/releases';
import { commandClient, countUsage } from '../ipc/commands';

export const DEFAULT_SIDEBAR = 240;
const MIN_SIDEBAR = 200;
const MAX_SIDEBAR = 480;

// The widest the sidebar may be in a window W wide: 480, or 45 % of W when
// that is smaller, never below 200.
export function sidebarMax(windowWidth: number): number {
  return Math.max(MIN_SIDEBAR, Math.min(MAX_SIDEBAR, Math.floor(windowWidth * 0.45)));
}

export function clampSidebar(width: unknown, windowWidth?: number): number {
  const n = typeof width === 'number' ? width : Number.NaN;
  if (!Number.isFinite(n)) return DEFAULT_SIDEBAR;
  const max = windowWidth === undefined ? MAX_SIDEBAR : sidebarMax(windowWidth);
  return Math.round(Math.min(max, Math.max(MIN_SIDEBAR, n)));
}

// The stored width, read once at start against 480 (the window's width is
// not known yet). A stored 0, like anything unreadable, is the default.
export function storedSidebarWidth(raw: string | null = readStored('vaskel.sidebarWidth')): number {
  if (raw === null || raw.trim() === '') return DEFAULT_SIDEBAR;
  const n = Number(raw);
  if (!Number.isFinite(n) || n === 0) return DEFAULT_SIDEBAR;
  return clampSidebar(n);
}

export interface UiState {
  sidebarHidden: boolean;
  sidebarWidth: number;
  shortcutBarHidden: boolean;
  focusMode: boolean;
  // Whether the sidebar was hidden before focus mode hid it.
  hiddenBeforeFocus: boolean;
  typewriterScroll: boolean;
  paragraphFocus: boolean;
  markdownSource: boolean;
  statusInfoEl: HTMLElement | null;
  paletteOpen: boolean;
  paletteQuery: string;
  paletteAside: boolean;
  searchOpen: boolean;
  tagsOpen: boolean;
  mcpOpen: boolean;
  saveTemplateOpen: boolean;
  unusedAssetsOpen: boolean;
  importOpen: boolean;
  whatsNew: ReleaseRecord[] | null;

  setSidebarWidth(width: number, save?: boolean): void;
  toggleSidebar(): void;
  toggleShortcutBar(): void;
  toggleFocusMode(): boolean;
  toggleParagraphFocus(): boolean;
  toggleMarkdownSource(): void;
  setTypewriterScroll(on: boolean): void;
  setParagraphFocus(on: boolean): void;
  setStatusInfoEl(el: HTMLElement | null): void;
  setPaletteOpen(open: boolean): void;
  openPaletteAside(): void;
  openPaletteWith(query: string): void;
  setSearchOpen(open: boolean): void;
  setTagsOpen(open: boolean): void;
  setMcpOpen(open: boolean): void;
  setSaveTemplateOpen(open: boolean): void;
  setUnusedAssetsOpen(open: boolean): void;
  setImportOpen(open: boolean): void;
  setWhatsNew(entries: ReleaseRecord[] | null): void;
}

export const useUiStore = create<UiState>((set, get) => ({
  sidebarHidden: false,
  sidebarWidth: storedSidebarWidth(),
  shortcutBarHidden: readStored('vaskel.shortcutBarHidden') === '1',
  focusMode: false,
  hiddenBeforeFocus: false,
  typewriterScroll: true,
  paragraphFocus: false,
  markdownSource: false,
  statusInfoEl: null,
  paletteOpen: false,
  paletteQuery: '',
  paletteAside: false,
  searchOpen: false,
  tagsOpen: false,
  mcpOpen: false,
  saveTemplateOpen: false,
  unusedAssetsOpen: false,
  importOpen: false,
  whatsNew: null,

  setSidebarWidth(width, save = false) {
    const w = clampSidebar(width);
    set({ sidebarWidth: w });
    if (!save) return;
    if (w === DEFAULT_SIDEBAR) removeStored('vaskel.sidebarWidth');
    else writeStored('vaskel.sidebarWidth', String(w));
  },
  toggleSidebar: () => set((s) => ({ sidebarHidden: !s.sidebarHidden })),
  toggleShortcutBar() {
    const hidden = !get().shortcutBarHidden;
    set({ shortcutBarHidden: hidden });
    writeStored('vaskel.shortcutBarHidden', hidden ? '1' : '0');
  },
  toggleFocusMode() {
    const s = get();
    if (s.focusMode) {
      set({ focusMode: false, sidebarHidden: s.hiddenBeforeFocus });
      return false;
    }
    set({ focusMode: true, hiddenBeforeFocus: s.sidebarHidden, sidebarHidden: true });
    countUsage('focus_mode');
    return true;
  },
  toggleParagraphFocus() {
    const before = get().paragraphFocus;
    const on = !before;
    set({ paragraphFocus: on });
    if (on) countUsage('paragraph_focus');
    broadcastSettings({ paragraphFocus: on });
    commandClient.setParagraphFocus(on).catch(() => set({ paragraphFocus: before }));
    return on;
  },
  toggleMarkdownSource: () => set((s) => ({ markdownSource: !s.markdownSource })),
  setTypewriterScroll: (on) => set({ typewriterScroll: on }),
  setParagraphFocus: (on) => set({ paragraphFocus: on }),
  setStatusInfoEl: (el) => set({ statusInfoEl: el }),
  setPaletteOpen: (open) =>
    set(open ? { paletteOpen: true } : { paletteOpen: false, paletteQuery: '', paletteAside: false }),
  openPaletteAside: () => set({ paletteOpen: true, paletteAside: true, paletteQuery: '' }),
  openPaletteWith: (query) => set({ paletteOpen: true, paletteAside: false, paletteQuery: query }),
  // Opening the search panel leaves focus mode and shows the sidebar.
  setSearchOpen(open) {
    const s = get();
    if (open && s.focusMode) set({ focusMode: false, sidebarHidden: false, searchOpen: true });
    else if (open) set({ searchOpen: true, sidebarHidden: false });
    else set({ searchOpen: false });
  },
  setTagsOpen: (open) => set({ tagsOpen: open }),
  setMcpOpen: (open) => set({ mcpOpen: open }),
  setSaveTemplateOpen: (open) => set({ saveTemplateOpen: open }),
  setUnusedAssetsOpen: (open) => set({ unusedAssetsOpen: open }),
  setImportOpen: (open) => set({ importOpen: open }),
  setWhatsNew: (entries) => set({ whatsNew: entries }),
}));
