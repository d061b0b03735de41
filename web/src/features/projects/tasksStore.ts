// The tasks view's state (kept for the window's life, never stored except
// the display mode): the loaded tasks, the filter, the cursor, the open
// panel, menu, add field and changes dialog, and the agents seen online.
import { create } from 'zustand';
import { readStored, writeStored } from '../../lib/storage';
import { commandClient, countUsage } from '../../ipc/commands';
import { useProjectsStore } from '../../stores/projectsStore';
import { useVaultStore } from '../../stores/vaultStore';
import { asIssues, issueKey, keepUnchanged, type Issue, type IssueStatus } from './issues';
import { linkedNote, singleLinkTarget } from './titleParts';

export type DisplayMode = 'list' | 'board';
export type ListFilter = 'open' | 'all';

const MODE_KEY = 'vaskel.projects.mode';

export const storedMode = (raw: string | null): DisplayMode => (raw === 'board' ? 'board' : 'list');

export interface PanelTarget {
  rel: string;
  line: number;
}

export interface TaskPanel {
  key: string;
  issue: Issue;
  target: PanelTarget;
}

interface TasksState {
  issues: Issue[] | null;
  // The scope the loaded tasks belong to.
  scope: string | null;
  failed: boolean;
  filter: ListFilter;
  mode: DisplayMode;
  // Raised by the window event and the vault's changes; the view loads
  // when it rises while it is shown.
  reloads: number;
  cursor: string | null;
  panel: TaskPanel | null;
  menu: { x: number; y: number; key: string } | null;
  // The column whose add field is open, or "list" for the list's.
  adding: IssueStatus | 'list' | null;
  online: { names: ReadonlySet<string>; at: number } | null;
  changesOf: Issue | null;

  load(): Promise<void>;
  reload(): void;
  clearForScope(): void;
  setFilter(filter: ListFilter): void;
  setMode(mode: DisplayMode): void;
  setCursor(key: string | null): void;
  openPanel(issue: Issue): void;
  closePanel(): void;
  setMenu(menu: TasksState['menu']): void;
  setAdding(adding: TasksState['adding']): void;
  setOnline(names: readonly string[], at: number): void;
  showChanges(issue: Issue | null): void;
}

/** Where the panel shows a task: the note its title is a link to, else its own line. */
export function panelTarget(issue: Issue): PanelTarget {
  const target = singleLinkTarget(issue.title);
  const rel = target ? linkedNote(target) : null;
  return rel ? { rel, line: 0 } : { rel: issue.rel, line: issue.line };
}

let loadSeq = 0;

// The request still running for a scope, shared by the loads made before
// anything changed (the same vault version and reload count): the one sent
// as the view is asked for and the view's own once it is mounted.
let running: { key: string; request: Promise<unknown[]> } | null = null;

function request(scope: string, reloads: number): Promise<unknown[]> {
  const key = `${scope}\u0000${useVaultStore.getState().vaultVersion}\u0000${reloads}`;
  if (running?.key === key) return running.request;
  const request = scope ? commandClient.projectIssues(scope) : commandClient.vaultIssues();
  const mine = { key, request };
  running = mine;
  const done = () => {
    if (running === mine) running = null;
  };
  request.then(done, done);
  return request;
}

export const useTasksStore = create<TasksState>((set, get) => ({
  issues: null,
  scope: null,
  failed: false,
  filter: 'open',
  mode: storedMode(readStored(MODE_KEY)),
  reloads: 0,
  cursor: null,
  panel: null,
  menu: null,
  adding: null,
  online: null,
  changesOf: null,

  async load() {
    const scope = useProjectsStore.getState().selected;
    const seq = ++loadSeq;
    try {
      const list = await request(scope, get().reloads);
      // A newer load (another scope, vault or change) wins.
      if (seq !== loadSeq) return;
      const before = get().scope === scope ? get().issues : null;
      set({ issues: keepUnchanged(before, asIssues(list)), scope, failed: false });
    } catch {
      if (seq !== loadSeq) return;
      set({ failed: true, scope });
    }
  },
  reload: () => set((s) => ({ reloads: s.reloads + 1 })),
  clearForScope: () => {
    loadSeq++;
    set({ issues: null, scope: null, failed: false, cursor: null, panel: null, menu: null, adding: null });
  },
  setFilter: (filter) => set({ filter }),
  setMode(mode) {
    if (mode === 'board' && get().mode !== 'board') countUsage('board_view');
    writeStored(MODE_KEY, mode);
    set({ mode, cursor: null, adding: null });
  },
  setCursor: (cursor) => set({ cursor }),
  openPanel: (issue) =>
    set({ panel: { key: issueKey(issue), issue, target: panelTarget(issue) }, cursor: issueKey(issue) }),
  closePanel: () => set({ panel: null }),
  setMenu: (menu) => set({ menu }),
  setAdding: (adding) => set({ adding }),
  setOnline: (names, at) => set({ online: { names: new Set(names), at } }),
  showChanges: (changesOf) => set({ changesOf }),
}));

// The tasks are asked for as soon as the view is chosen, not once the view
// has been drawn without them; the view's own load then takes that answer.
useVaultStore.subscribe((s, before) => {
  if (s.view?.type === 'projects' && before.view?.type !== 'projects' && s.status === 'ready')
    void useTasksStore.getState().load();
});
