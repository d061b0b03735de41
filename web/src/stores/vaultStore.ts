// The main window's model of the open vault, which every view reads: its
// status, tree, view, expanded folders, recent and pinned notes, tree
// order and appearance settings. The entry operations (create, rename,
// move, delete, today's note) live in vaultEntries.ts.
import { create } from 'zustand';
import { broadcastSettings, type SettingsChange } from '../lib/broadcast';
import { showSettingsNotices } from './settingsNotices';
import { toastError } from '../components/toast';
import {
  applyPalettes,
  applyTheme,
  asDarkPalette,
  asLightPalette,
  asThemeMode,
  followSystemTheme,
  pageIsDark,
  type DarkPalette,
  type LightPalette,
  type ThemeMode,
} from '../models/appearance/appearance';
import { isUnder, viewToTab } from '../models/tabs/refs';
import { ancestors, noteRels, parentOf, recentFromTree, type TreeSort } from '../models/tree/treeModel';
import { commandClient, countUsage } from '../ipc/commands';
import type { ImageUpload, SettingsSnapshot, TreeNode, VaultSnapshot, View } from '../ipc/types';
import { useTabStore } from './tabStore';
import { flushAllNotes } from '../models/note/registry';
import { retryUnsaved } from '../models/note/unsaved';

export type VaultStatus = 'loading' | 'welcome' | 'ready';

export interface VaultState {
  status: VaultStatus;
  root: string;
  name: string;
  tree: TreeNode[];
  vaultVersion: number;
  view: View;
  expanded: ReadonlySet<string>;
  recentNotes: string[];
  pinned: string[];
  treeSort: TreeSort;
  theme: ThemeMode;
  lightPalette: LightPalette;
  darkPalette: DarkPalette;
  outlineSound: boolean;
  cursorAnimation: boolean;
  imageUpload: ImageUpload;
  // The folder the library shows; "" is the notes folder.
  libraryFolder: string;

  startup(): Promise<void>;
  chooseVault(): Promise<void>;
  createVault(): Promise<void>;
  adoptVaultSnapshot(snapshot: VaultSnapshot | null): void;
  refreshTree(): Promise<void>;
  touchNote(rel: string, ms: number, linksChanged: boolean): void;
  setView(view: View, options?: { record?: boolean }): void;
  showLibrary(folder: string): void;
  pushRecent(rel: string): void;
  toggleExpanded(rel: string): void;
  expandTo(rel: string): void;
  setTreeSort(sort: TreeSort): void;
  loadPinned(): Promise<void>;
  togglePin(rel: string): Promise<void>;
  setTheme(theme: ThemeMode): void;
  setLightPalette(palette: LightPalette): void;
  setDarkPalette(palette: DarkPalette): void;
  setOutlineSound(on: boolean): void;
  setCursorAnimation(on: boolean): void;
  setImageUpload(upload: ImageUpload): void;
  cycleTheme(): void;
  hydrateSettings(snapshot: SettingsSnapshot): void;
  applyRemote(change: SettingsChange): void;
}

const initial = {
  status: 'loading' as VaultStatus,
  root: '',
  name: '',
  tree: [] as TreeNode[],
  vaultVersion: 0,
  view: null as View,
  expanded: new Set<string>() as ReadonlySet<string>,
  recentNotes: [] as string[],
  pinned: [] as string[],
  treeSort: 'name' as TreeSort,
  theme: 'system' as ThemeMode,
  lightPalette: 'default' as LightPalette,
  darkPalette: 'default' as DarkPalette,
  outlineSound: true,
  cursorAnimation: true,
  imageUpload: { mode: 'local', command: '' } as ImageUpload,
  libraryFolder: '',
};

type Shared = 'theme' | 'lightPalette' | 'darkPalette' | 'outlineSound' | 'cursorAnimation' | 'imageUpload';

// The pinned list is the front end's data file "pinned" in the vault.
export function writePinned(pinned: string[]): Promise<void> {
  return commandClient.writeAppData('pinned', JSON.stringify(pinned)).then(
    () => {},
    (e) => toastError(e),
  );
}

// A snapshot's look, applied to the page, as the store keeps it.
function appearanceOf(s: VaultSnapshot | SettingsSnapshot): Pick<VaultState, Shared> {
  applyPalettes({ light: s.lightPalette, dark: s.darkPalette });
  applyTheme(s.theme);
  return {
    theme: asThemeMode(s.theme),
    lightPalette: asLightPalette(s.lightPalette),
    darkPalette: asDarkPalette(s.darkPalette),
    outlineSound: s.outlineSound,
    cursorAnimation: s.cursorAnimation,
    imageUpload: s.imageUpload,
  };
}

// The folder of the shown vault note, else the notes folder.
export function currentFolder(view: View): string {
  return view?.type === 'note' && view.note.kind === 'vault' ? parentOf(view.note.rel) : '';
}

export const useVaultStore = create<VaultState>((set, get) => {
  const adopt = (s: VaultSnapshot) => {
    useTabStore.getState().clear();
    set({
      ...appearanceOf(s),
      status: 'ready',
      root: s.root,
      name: s.name,
      tree: s.tree,
      vaultVersion: Date.now(),
      view: null,
      expanded: new Set(),
      recentNotes: recentFromTree(s.tree),
      pinned: [],
      treeSort: 'name',
      libraryFolder: '',
    });
    // Texts kept for this vault while another was open.
    void retryUnsaved();
  };
  const choose = async (pick: () => Promise<VaultSnapshot | null>) => {
    try {
      // What is typed goes to the vault it was typed in.
      await flushAllNotes();
      const snapshot = await pick();
      if (!snapshot) return;
      adopt(snapshot);
      broadcastSettings({ vault: snapshot });
    } catch (e) {
      toastError(e);
    }
    await showSettingsNotices();
  };
  // A setting kept here, told to the other windows, then stored; a failure
  // shows its message and the new value stays.
  const keep = <K extends Shared>(field: K, value: VaultState[K], save: (v: VaultState[K]) => Promise<unknown>) => {
    set({ [field]: value } as Pick<VaultState, K>);
    broadcastSettings({ [field]: value } as SettingsChange);
    save(value).catch(toastError);
  };

  return {
    ...initial,

    async startup() {
      followSystemTheme();
      try {
        const snapshot = await commandClient.startup();
        if (snapshot) adopt(snapshot);
        else {
          applyTheme('system');
          set({ status: 'welcome' });
        }
      } catch (e) {
        toastError(e);
        set({ status: 'welcome' });
      }
      await showSettingsNotices();
    },
    chooseVault: () => choose(commandClient.chooseVault),
    createVault: () => choose(commandClient.createVault),
    adoptVaultSnapshot(snapshot) {
      if (snapshot) adopt(snapshot);
    },

    async refreshTree() {
      if (get().status !== 'ready') return;
      try {
        const tree = await commandClient.loadTree();
        set((s) => ({ tree, vaultVersion: s.vaultVersion + 1 }));
      } catch {
        // The tree that is shown stays.
      }
    },

    touchNote(rel, ms, linksChanged) {
      const s = get();
      const patch: Partial<VaultState> = {};
      if (linksChanged) patch.vaultVersion = s.vaultVersion + 1;
      if (s.treeSort === 'modified') {
        const touch = (nodes: TreeNode[]): TreeNode[] =>
          nodes.map((n) =>
            n.rel === rel
              ? { ...n, modifiedMs: ms }
              : n.children && isUnder(rel, n.rel)
                ? { ...n, children: touch(n.children) }
                : n,
          );
        patch.tree = touch(s.tree);
      }
      set(patch);
    },

    setView(view, options) {
      const prev = get().view;
      set({ view });
      if (view && view.type !== 'note' && view.type !== prev?.type) countUsage(`view_${view.type}`);
      const tabs = useTabStore.getState();
      const tab = viewToTab(view);
      tabs.followFocus(viewToTab(prev), tab, options?.record ?? true);
      if (!tab) return;
      tabs.open(tab);
      if (tab.kind === 'vault') {
        get().expandTo(tab.rel);
        get().pushRecent(tab.rel);
      }
    },

    showLibrary(folder) {
      set({ libraryFolder: folder });
      get().setView({ type: 'library' });
    },

    pushRecent: (rel) => set((s) => ({ recentNotes: [rel, ...s.recentNotes.filter((r) => r !== rel)].slice(0, 8) })),

    toggleExpanded(rel) {
      const next = new Set(get().expanded);
      if (next.has(rel)) next.delete(rel);
      else next.add(rel);
      set({ expanded: next });
    },

    expandTo(rel) {
      const wanted = ancestors(rel);
      const have = get().expanded;
      if (wanted.every((a) => have.has(a))) return;
      set({ expanded: new Set([...have, ...wanted]) });
    },

    setTreeSort: (treeSort) => set({ treeSort }),

    async loadPinned() {
      try {
        const text = await commandClient.readAppData('pinned');
        let list: unknown;
        try {
          list = JSON.parse(text ?? 'null');
        } catch {
          return;
        }
        if (!Array.isArray(list)) return;
        const notes = noteRels(get().tree);
        set({ pinned: list.filter((r): r is string => typeof r === 'string' && notes.has(r)) });
      } catch {
        set({ pinned: [] });
      }
    },

    async togglePin(rel) {
      const pinned = get().pinned.includes(rel) ? get().pinned.filter((r) => r !== rel) : [...get().pinned, rel];
      set({ pinned });
      await writePinned(pinned);
    },

    setTheme(theme) {
      applyTheme(theme);
      keep('theme', theme, commandClient.setTheme);
    },
    setLightPalette(palette) {
      applyPalettes({ light: palette });
      keep('lightPalette', palette, commandClient.setLightPalette);
    },
    setDarkPalette(palette) {
      applyPalettes({ dark: palette });
      keep('darkPalette', palette, commandClient.setDarkPalette);
    },
    setOutlineSound: (on) => keep('outlineSound', on, commandClient.setOutlineSound),
    setCursorAnimation: (on) => keep('cursorAnimation', on, commandClient.setCursorAnimation),
    setImageUpload: (upload) => keep('imageUpload', upload, commandClient.setImageUpload),
    cycleTheme() {
      get().setTheme(pageIsDark() ? 'light' : 'dark');
    },

    hydrateSettings(s) {
      set({
        ...appearanceOf(s),
        root: s.vaultPath ?? '',
        name: s.vaultName ?? '',
        status: s.vaultPath ? 'ready' : 'welcome',
      });
    },

    applyRemote(change) {
      if (change.vault) adopt(change.vault);
      if (change.theme !== undefined) {
        applyTheme(change.theme);
        set({ theme: asThemeMode(change.theme) });
      }
      if (change.lightPalette !== undefined || change.darkPalette !== undefined) {
        applyPalettes({ light: change.lightPalette, dark: change.darkPalette });
        const patch: Partial<VaultState> = {};
        if (change.lightPalette !== undefined) patch.lightPalette = asLightPalette(change.lightPalette);
        if (change.darkPalette !== undefined) patch.darkPalette = asDarkPalette(change.darkPalette);
        set(patch);
      }
      if (typeof change.outlineSound === 'boolean') set({ outlineSound: change.outlineSound });
      if (typeof change.cursorAnimation === 'boolean') set({ cursorAnimation: change.cursorAnimation });
      if (change.imageUpload && typeof change.imageUpload === 'object') set({ imageUpload: change.imageUpload });
    },
  };
});
