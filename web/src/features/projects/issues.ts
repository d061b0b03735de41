// Task lines as the back end lists them, and what the tasks view derives
// from the list: keys, orders, groups, columns, progress and subtasks.
import type { Json, JsonRecord } from '../../ipc/types';

export type IssueStatus = 'todo' | 'doing' | 'done' | 'canceled';
export type Priority = 'urgent' | 'high' | 'medium' | 'low';

export interface Issue {
  rel: string;
  line: number;
  // The text after the checkbox as the back end read it; every edit sends it
  // back so that the back end can check the line still holds the task.
  text: string;
  title: string;
  status: IssueStatus;
  priority: Priority | null;
  due: string | null;
  tags: string[];
  agent: string | null;
  doneBy: string | null;
  created: string | null;
  closed: string | null;
  notes: string[];
  depth: number;
}

export const STATUSES: readonly IssueStatus[] = ['todo', 'doing', 'done', 'canceled'];
export const PRIORITIES: readonly Priority[] = ['urgent', 'high', 'medium', 'low'];

export const issueKey = (issue: Pick<Issue, 'rel' | 'line'>) => `${issue.rel}:${issue.line}`;

export const priorityRank = (p: Priority | null) => (p ? PRIORITIES.indexOf(p) : 4);

export const isOpen = (issue: Issue) => issue.status === 'todo' || issue.status === 'doing';

// One click or X: todo → doing → done → todo; canceled → todo.
export function nextStatus(status: IssueStatus): IssueStatus {
  if (status === 'todo') return 'doing';
  if (status === 'doing') return 'done';
  return 'todo';
}

const str = (v: Json | undefined): string | null => (typeof v === 'string' ? v : null);
const oneOf = <T extends string>(v: Json | undefined, options: readonly T[]): T | null =>
  typeof v === 'string' && (options as readonly string[]).includes(v) ? (v as T) : null;
const strings = (v: Json | undefined): string[] =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];

/** The records of `vault_issues` and `project_issues`; anything else is dropped. */
export function asIssues(list: unknown): Issue[] {
  if (!Array.isArray(list)) return [];
  const out: Issue[] = [];
  for (const r of list as JsonRecord[]) {
    if (
      !r ||
      typeof r !== 'object' ||
      typeof r.rel !== 'string' ||
      typeof r.line !== 'number' ||
      typeof r.text !== 'string'
    )
      continue;
    out.push({
      rel: r.rel,
      line: r.line,
      text: r.text,
      title: str(r.title) ?? r.text,
      status: oneOf(r.status, STATUSES) ?? 'todo',
      priority: oneOf(r.priority, PRIORITIES),
      due: str(r.due),
      tags: strings(r.tags),
      agent: str(r.agent),
      doneBy: str(r.doneBy),
      created: str(r.created),
      closed: str(r.closed),
      notes: strings(r.notes),
      depth: typeof r.depth === 'number' ? r.depth : 0,
    });
  }
  return out;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function sameIssue(a: Issue, b: Issue): boolean {
  return (
    a.rel === b.rel &&
    a.line === b.line &&
    a.text === b.text &&
    a.title === b.title &&
    a.status === b.status &&
    a.priority === b.priority &&
    a.due === b.due &&
    a.agent === b.agent &&
    a.doneBy === b.doneBy &&
    a.created === b.created &&
    a.closed === b.closed &&
    a.depth === b.depth &&
    sameList(a.tags, b.tags) &&
    sameList(a.notes, b.notes)
  );
}

/**
 * The new list with every task that did not change kept as the object shown
 * before, so that a reload redraws only the rows and cards that changed.
 */
export function keepUnchanged(before: readonly Issue[] | null, after: Issue[]): Issue[] {
  if (!before || before.length === 0) return after;
  const old = new Map(before.map((i) => [issueKey(i), i]));
  return after.map((i) => {
    const o = old.get(issueKey(i));
    return o && sameIssue(o, i) ? o : i;
  });
}

/** Done against every task that is not canceled; the filter does not count. */
export function progressOf(issues: readonly Issue[]): { done: number; total: number } {
  let done = 0;
  let total = 0;
  for (const i of issues) {
    if (i.status === 'canceled') continue;
    total++;
    if (i.status === 'done') done++;
  }
  return { done, total };
}

export interface NoteGroup {
  rel: string;
  issues: Issue[];
}

// Consecutive tasks of one note; under "Open" only todo and doing, and no
// group left empty.
export function groupByNote(issues: readonly Issue[], openOnly: boolean): NoteGroup[] {
  const groups: NoteGroup[] = [];
  for (const i of issues) {
    if (openOnly && !isOpen(i)) continue;
    const last = groups[groups.length - 1];
    if (last && last.rel === i.rel) last.issues.push(i);
    else groups.push({ rel: i.rel, issues: [i] });
  }
  return groups;
}

export type Columns = Record<IssueStatus, Issue[]>;

// The board: the back end's order, except that "in progress" puts the most
// pressing first (a stable sort keeps ties in that order).
export function boardColumns(issues: readonly Issue[]): Columns {
  const cols: Columns = { todo: [], doing: [], done: [], canceled: [] };
  for (const i of issues) cols[i.status].push(i);
  cols.doing.sort((a, b) => priorityRank(a.priority) - priorityRank(b.priority));
  return cols;
}

// Done and total of each task's subtasks at any depth below it; canceled
// ones count in neither. Counts equal to those in `before` keep its objects.
export function subtaskProgress(
  issues: readonly Issue[],
  before?: ReadonlyMap<string, { done: number; total: number }>,
): Map<string, { done: number; total: number }> {
  const out = new Map<string, { done: number; total: number }>();
  const stack: Issue[] = [];
  for (const i of issues) {
    while (stack.length) {
      const top = stack[stack.length - 1];
      if (top.rel === i.rel && top.depth < i.depth) break;
      stack.pop();
    }
    if (i.status !== 'canceled') {
      for (const a of stack) {
        const k = issueKey(a);
        const p = out.get(k) ?? { done: 0, total: 0 };
        p.total++;
        if (i.status === 'done') p.done++;
        out.set(k, p);
      }
    }
    stack.push(i);
  }
  if (before) {
    for (const [k, p] of out) {
      const o = before.get(k);
      if (o && o.done === p.done && o.total === p.total) out.set(k, o);
    }
  }
  return out;
}

/** Today's local date as YYYY-MM-DD. */
export function localDate(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

// An open task whose due date has passed.
export const isOverdue = (issue: Issue, today: string) => isOpen(issue) && !!issue.due && issue.due < today;

// "MM-DD" of a stamp or date.
export const monthDay = (date: string) => date.slice(5, 10);

/**
 * The tasks with one task (and the block of deeper tasks under it) moved
 * before the target or after the target's block, as the back end will write
 * it; the list unchanged when either is not found.
 */
export function movedList(issues: readonly Issue[], moved: Issue, target: Issue, after: boolean): Issue[] {
  const block = (start: number) => {
    let end = start + 1;
    while (end < issues.length && issues[end].rel === issues[start].rel && issues[end].depth > issues[start].depth)
      end++;
    return end;
  };
  const from = issues.findIndex((i) => i.rel === moved.rel && i.line === moved.line);
  const to = issues.findIndex((i) => i.rel === target.rel && i.line === target.line);
  if (from < 0 || to < 0) return [...issues];
  const fromEnd = block(from);
  if (to >= from && to < fromEnd) return [...issues];
  const taken = issues.slice(from, fromEnd);
  const rest = [...issues.slice(0, from), ...issues.slice(fromEnd)];
  const at = rest.indexOf(issues[to]);
  const insert = after ? at + (block(to) - to) : at;
  return [...rest.slice(0, insert), ...taken, ...rest.slice(insert)];
}
