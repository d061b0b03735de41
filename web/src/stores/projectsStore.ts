// The vault's projects as the sidebar and the tree need them: which folders
// are projects, the chosen one, and marking a folder. The tasks view builds
// on this store.
import { create } from 'zustand';
import { readStored, writeStored } from '../app/storage';
import { toastError } from '../components/toast';
import { commandClient, countUsage } from '../ipc/commands';
import { useVaultStore } from './vaultStore';

export interface ProjectSummary {
  rel: string;
  name: string;
  todo: number;
  doing: number;
  done: number;
  canceled: number;
}

interface ProjectsState {
  root: string;
  projects: ProjectSummary[];
  selected: string;
  // Restores the chosen project of this vault.
  restoreFor(root: string): void;
  load(): Promise<void>;
  open(rel: string): void;
  mark(rel: string, on: boolean): Promise<void>;
}

const key = (root: string) => `vaskel.projects:${root}`;

export const useProjectsStore = create<ProjectsState>((set, get) => ({
  root: '',
  projects: [],
  selected: '',
  restoreFor(root) {
    let selected = '';
    try {
      const v = JSON.parse(readStored(key(root)) ?? '{}') as { selected?: unknown };
      if (typeof v.selected === 'string') selected = v.selected;
    } catch {
      selected = '';
    }
    set({ root, selected, projects: [] });
  },
  async load() {
    try {
      const list = await commandClient.listProjects();
      set({ projects: Array.isArray(list) ? (list as unknown as ProjectSummary[]) : [] });
    } catch {
      set({ projects: [] });
    }
  },
  open(rel) {
    if (rel !== '') countUsage('tasks_project');
    set({ selected: rel });
    writeStored(key(get().root), JSON.stringify({ selected: rel }));
    useVaultStore.getState().setView({ type: 'projects' });
  },
  async mark(rel, on) {
    try {
      await commandClient.setProject(rel, on);
      await get().load();
      if (on) get().open(rel);
    } catch (e) {
      toastError(e);
    }
  },
}));
