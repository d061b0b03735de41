// The vault's projects as the sidebar, the tree and the tasks view need
// them: which folders are projects, the chosen scope (remembered per
// vault), marking a folder, and the project menu of a capture.
import { create } from 'zustand';
import { readStored, writeStored } from '../lib/storage';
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

// A captured line waiting for the user to pick its project.
export interface ProjectPicker {
  line: string;
  at: { x: number; y: number };
}

interface ProjectsState {
  root: string;
  projects: ProjectSummary[];
  // "" is all notes, else a project's rel.
  selected: string;
  picker: ProjectPicker | null;
  // Takes up the chosen scope of the vault at `root` when it is another vault.
  restore(root: string): void;
  load(): Promise<void>;
  open(rel: string): void;
  mark(rel: string, on: boolean): Promise<void>;
  setPicker(picker: ProjectPicker | null): void;
}

const key = (root: string) => `vaskel.projects:${root}`;

export function storedScope(raw: string | null): string {
  try {
    const v = JSON.parse(raw ?? '{}') as { selected?: unknown } | null;
    return typeof v?.selected === 'string' ? v.selected : '';
  } catch {
    return '';
  }
}

/** The deepest project holding the note. */
export function projectOf(projects: readonly ProjectSummary[], rel: string): ProjectSummary | null {
  let best: ProjectSummary | null = null;
  for (const p of projects) {
    if (rel.startsWith(`${p.rel}/`) && (!best || p.rel.length > best.rel.length)) best = p;
  }
  return best;
}

export const useProjectsStore = create<ProjectsState>((set, get) => ({
  root: '',
  projects: [],
  selected: '',
  picker: null,
  restore(root) {
    if (root === get().root) return;
    set({ root, projects: [], selected: storedScope(readStored(key(root))), picker: null });
    void get().load();
  },
  async load() {
    const root = get().root;
    let list: ProjectSummary[];
    try {
      const answer = await commandClient.listProjects();
      list = Array.isArray(answer) ? (answer as unknown as ProjectSummary[]) : [];
    } catch {
      if (get().root === root) set({ projects: [] });
      return;
    }
    // An answer about a vault that is no longer open is dropped.
    if (get().root !== root) return;
    const { selected } = get();
    const keep = selected === '' || list.some((p) => p.rel === selected);
    set({ projects: list, selected: keep ? selected : '' });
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
    } catch (e) {
      toastError(e);
      return;
    }
    await get().load();
    if (on) get().open(rel);
  },
  setPicker: (picker) => set({ picker }),
}));
