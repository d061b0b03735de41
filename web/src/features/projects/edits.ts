// Changes to task lines from the tasks view. Each goes to the back end,
// which rewrites the one line and refuses when the line no longer holds the
// task the view saw; the view then shows the refusal and reloads. Status,
// priority and order show at once and are put back when refused.
//
// Edits run one after another, each followed by a fresh load, so that a
// second key press acts on the line the first one wrote rather than on a
// line that is no longer there.
import { toastError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTabStore } from '../../stores/tabStore';
import { movedList, type Issue, type IssueStatus, type Priority } from './issues';
import { useTasksStore } from './tasksStore';

const store = useTasksStore;
let chain: Promise<void> = Promise.resolve();

// Signed as the tasks view's own, which reloads after each edit itself.
const notesChanged = () => useTabStore.getState().notesChanged('tasks');

// The task as loaded now: the same line of the same note with the same
// title (tokens may have changed); the one given when it is gone, which the
// back end will refuse.
function current(issue: Issue): Issue {
  const list = store.getState().issues ?? [];
  return list.find((i) => i.rel === issue.rel && i.line === issue.line && i.title === issue.title) ?? issue;
}

function queue(step: () => Promise<void>): Promise<void> {
  const run = chain.then(step, step);
  chain = run.catch(() => {});
  return run;
}

// Shows `shown` at once, then runs the command; a refusal puts back what
// was shown before, unless a load has replaced the list meanwhile.
async function optimistic(
  shown: (list: Issue[]) => Issue[],
  command: () => Promise<unknown>,
  usage: string,
): Promise<boolean> {
  const before = store.getState().issues;
  const after = before ? shown(before) : null;
  if (after) store.setState({ issues: after });
  try {
    await command();
  } catch (e) {
    if (after && store.getState().issues === after) store.setState({ issues: before });
    toastError(e);
    await store.getState().load();
    return false;
  }
  countUsage(usage);
  notesChanged();
  await store.getState().load();
  return true;
}

const same = (a: Issue, b: Issue) => a.rel === b.rel && a.line === b.line;

export function setStatus(issue: Issue, status: IssueStatus): Promise<void> {
  return queue(async () => {
    const i = current(issue);
    if (i.status === status) return;
    const ok = await optimistic(
      (list) => list.map((x) => (same(x, i) ? { ...x, status } : x)),
      () => commandClient.setIssueStatus(i.rel, i.line, i.text, status),
      'issue_status',
    );
    if (ok) void useProjectsStore.getState().load();
  });
}

export function setPriority(issue: Issue, priority: Priority | null): Promise<void> {
  return queue(async () => {
    const i = current(issue);
    if (i.priority === priority) return;
    await optimistic(
      (list) => list.map((x) => (same(x, i) ? { ...x, priority } : x)),
      () => commandClient.setIssuePriority(i.rel, i.line, i.text, priority),
      'issue_priority',
    );
  });
}

export function moveIssue(issue: Issue, target: Issue, after: boolean): Promise<void> {
  return queue(async () => {
    const i = current(issue);
    const to = current(target);
    await optimistic(
      (list) => movedList(list, i, to, after),
      () => commandClient.moveIssue(i.rel, i.line, i.text, to.line, to.text, after),
      'issue_move',
    );
  });
}

/** Adds a task to the chosen project; false when it was not added. */
export async function addIssue(text: string, status: IssueStatus): Promise<boolean> {
  const project = useProjectsStore.getState().selected;
  if (!project) return false;
  try {
    await commandClient.addIssue(project, text, status);
  } catch (e) {
    toastError(e);
    await store.getState().load();
    return false;
  }
  countUsage('issue_add');
  notesChanged();
  void store.getState().load();
  void useProjectsStore.getState().load();
  return true;
}
