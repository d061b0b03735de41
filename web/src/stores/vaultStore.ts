import { create } from 'zustand';
import type { TreeNode, VaultSnapshot, View } from '../ipc/types';

export type VaultStatus = 'loading' | 'welcome' | 'ready';

interface VaultState {
  status: VaultStatus;
  root: string | null;
  name: string | null;
  tree: TreeNode[];
  // Rises with every vault-wide change; views derived from the vault reload.
  vaultVersion: number;
  view: View;
  // The folder the library shows; "" is the notes folder.
  libraryFolder: string;
  adopt(snapshot: VaultSnapshot): void;
  setView(view: View): void;
  showLibrary(folder: string): void;
  setWelcome(): void;
  setTree(tree: TreeNode[]): void;
}

export const useVaultStore = create<VaultState>((set) => ({
  status: 'loading',
  root: null,
  name: null,
  tree: [],
  vaultVersion: 0,
  view: null,
  libraryFolder: '',
  adopt: (s) =>
    set((prev) => ({
      status: 'ready',
      root: s.root,
      name: s.name,
      tree: s.tree,
      vaultVersion: prev.vaultVersion + 1,
      view: null,
    })),
  setView: (view) => set({ view }),
  showLibrary: (folder) => set({ libraryFolder: folder, view: { type: 'library' } }),
  setWelcome: () => set({ status: 'welcome', root: null, name: null, tree: [], view: null }),
  setTree: (tree) => set((prev) => ({ tree, vaultVersion: prev.vaultVersion + 1 })),
}));
