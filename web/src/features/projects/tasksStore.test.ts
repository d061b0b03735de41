import { beforeEach, describe, expect, it, vi } from 'vitest';

const projectIssues = vi.fn();
vi.mock('../../ipc/commands', () => ({
  commandClient: { projectIssues: (rel: string) => projectIssues(rel), vaultIssues: () => projectIssues('') },
  countUsage: () => {},
}));

const { useTasksStore } = await import('./tasksStore');
const { useVaultStore } = await import('../../stores/vaultStore');
const { useProjectsStore } = await import('../../stores/projectsStore');

const line = (title: string) => ({ rel: 'P/Tasks.md', line: 3, text: `- [ ] ${title}`, status: 'todo', title });

// An answer the test gives when it wants.
function pending() {
  let give: (v: unknown) => void = () => {};
  const p = new Promise((r) => (give = r));
  projectIssues.mockReturnValueOnce(p);
  return give;
}

describe('loading the tasks', () => {
  beforeEach(() => {
    projectIssues.mockReset();
    useVaultStore.setState({ status: 'ready', view: null });
    useProjectsStore.setState({ selected: 'P' });
    useTasksStore.setState({ issues: null, scope: null, reloads: 0 });
  });

  it('asks as soon as the view is chosen, and the view’s own load takes that answer', async () => {
    const give = pending();
    useVaultStore.setState({ view: { type: 'projects' } });
    expect(projectIssues).toHaveBeenCalledTimes(1);
    const mounted = useTasksStore.getState().load();
    give([line('Water the plants')]);
    await mounted;
    expect(projectIssues).toHaveBeenCalledTimes(1);
    expect(useTasksStore.getState().issues?.map((i) => i.title)).toEqual(['Water the plants']);
  });

  it('asks again after a change instead of taking an answer that may predate it', async () => {
    const first = pending();
    const second = pending();
    const early = useTasksStore.getState().load();
    useTasksStore.getState().reload();
    const late = useTasksStore.getState().load();
    expect(projectIssues).toHaveBeenCalledTimes(2);
    second([line('After the change')]);
    first([line('Before the change')]);
    await Promise.all([early, late]);
    expect(useTasksStore.getState().issues?.map((i) => i.title)).toEqual(['After the change']);
  });
});
