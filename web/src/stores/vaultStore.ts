import { create } from 'zustand';
import type { TreeNode, VaultSnapshot } from '../ipc/types';

export type VaultStatus = 'loading' | 'welcome' | 'ready';

interface VaultState {
  status: VaultStatus;
  root: string | null;
  name: string | null;
  tree: TreeNode[];
  // Rises with every vault-wide change; views derived from the vault reload.
  vaultVersion: number;
  adopt(snapshot: VaultSnapshot): void;
  setWelcome(): void;
  setTree(tree: TreeNode[]): void;
}

export const useVaultStore = create<VaultState>((set) => ({
  status: 'loading',
  root: null,
  name: null,
  tree: [],
  vaultVersion: 0,
  adopt: (s) =>
    set((prev) => ({
      status: 'ready',
      root: s.root,
      name: s.name,
      tree: s.tree,
      vaultVersion: prev.vaultVersion + 1,
    })),
  setWelcome: () => set({ status: 'welcome', root: null, name: null, tree: [] }),
  setTree: (tree) => set((prev) => ({ tree, vaultVersion: prev.vaultVersion + 1 })),
}));
