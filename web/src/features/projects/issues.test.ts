import { describe, expect, it } from 'vitest';
import {
  asIssues,
  boardColumns,
  groupByNote,
  isOverdue,
  issueKey,
  localDate,
  movedList,
  nextStatus,
  progressOf,
  subtaskProgress,
  type Issue,
} from './issues';
import { task } from './taskFixtures';

const keys = (list: Issue[]) => list.map(issueKey);

describe('the status cycle', () => {
  it.each([
    ['todo', 'doing'],
    ['doing', 'done'],
    ['done', 'todo'],
    ['canceled', 'todo'],
  ] as const)('%s → %s', (from, to) => expect(nextStatus(from)).toBe(to));
});

it('reads only records that carry a note, a line and a text', () => {
  const list = asIssues([
    { rel: 'a.md', line: 2, text: 'x !high', title: 'x', status: 'doing', priority: 'high', tags: ['a', 3], depth: 1 },
    { rel: 'a.md', line: 'three', text: 'y' },
    null,
    { rel: 'b.md', line: 0, text: 'z', status: 'weird', priority: 'huge' },
  ]);
  expect(list.map((i) => [i.rel, i.line, i.status, i.priority, i.tags, i.depth])).toEqual([
    ['a.md', 2, 'doing', 'high', ['a'], 1],
    ['b.md', 0, 'todo', null, [], 0],
  ]);
  expect(asIssues({ not: 'a list' })).toEqual([]);
});

it('counts progress over the tasks that are not canceled', () => {
  expect(progressOf([task('a:1 done'), task('a:2 todo'), task('a:3 canceled'), task('a:4 doing')])).toEqual({
    done: 1,
    total: 3,
  });
  expect(progressOf([task('a:1 canceled')])).toEqual({ done: 0, total: 0 });
});

it('groups consecutive tasks by note; "open" drops closed tasks and empty groups', () => {
  const list = [task('a:1 done'), task('a:2 todo'), task('b:1 canceled'), task('c:1 doing'), task('c:2 done')];
  expect(groupByNote(list, false).map((g) => [g.rel, keys(g.issues)])).toEqual([
    ['a', ['a:1', 'a:2']],
    ['b', ['b:1']],
    ['c', ['c:1', 'c:2']],
  ]);
  expect(groupByNote(list, true).map((g) => [g.rel, keys(g.issues)])).toEqual([
    ['a', ['a:2']],
    ['c', ['c:1']],
  ]);
});

it('orders the board by status, in progress by priority with ties kept in order', () => {
  const cols = boardColumns([
    task('a:1 doing', { priority: 'low' }),
    task('a:2 todo', { priority: 'urgent' }),
    task('a:3 doing'),
    task('a:4 doing', { priority: 'urgent' }),
    task('a:5 doing', { priority: 'low' }),
    task('a:6 done'),
    task('a:7 todo'),
  ]);
  expect(keys(cols.doing)).toEqual(['a:4', 'a:1', 'a:5', 'a:3']);
  expect(keys(cols.todo)).toEqual(['a:2', 'a:7']);
  expect(keys(cols.done)).toEqual(['a:6']);
  expect(cols.canceled).toEqual([]);
});

describe('subtask progress', () => {
  it('counts every depth below a task; canceled subtasks count nowhere', () => {
    const p = subtaskProgress([
      task('a:1 todo 0'),
      task('a:2 done 1'),
      task('a:3 todo 1'),
      task('a:4 done 2'),
      task('a:5 canceled 2'),
      task('a:6 todo 0'),
    ]);
    expect(p.get('a:1')).toEqual({ done: 2, total: 3 });
    expect(p.get('a:3')).toEqual({ done: 1, total: 1 });
    expect(p.get('a:2')).toBeUndefined();
    expect(p.get('a:6')).toBeUndefined();
  });

  it('never counts a task of another note as a subtask', () => {
    const p = subtaskProgress([task('a:1 todo 0'), task('b:1 done 1')]);
    expect(p.size).toBe(0);
  });
});

describe('due dates', () => {
  it.each([
    ['2026-03-06', 'todo', true],
    ['2026-03-07', 'todo', false],
    ['2026-03-08', 'doing', false],
    ['2026-03-01', 'done', false],
    ['2026-03-01', 'canceled', false],
  ] as const)('%s for a %s task on 2026-03-07 is overdue: %s', (due, status, overdue) =>
    expect(isOverdue(task(`a:1 ${status}`, { due }), '2026-03-07')).toBe(overdue),
  );

  it('reads today in local time', () => expect(localDate(new Date(2026, 0, 5, 23, 30))).toBe('2026-01-05'));
});

describe('a move as the back end writes it', () => {
  const list = [task('a:1 todo 0'), task('a:2 todo 1'), task('a:3 todo 0'), task('a:4 todo 0'), task('a:5 todo 1')];
  it.each([
    ['a:4', 'a:1', false, ['a:4', 'a:5', 'a:1', 'a:2', 'a:3']],
    ['a:1', 'a:3', true, ['a:3', 'a:1', 'a:2', 'a:4', 'a:5']],
    ['a:1', 'a:4', true, ['a:3', 'a:4', 'a:5', 'a:1', 'a:2']],
    ['a:3', 'a:1', false, ['a:3', 'a:1', 'a:2', 'a:4', 'a:5']],
  ])('%s before/after %s (after: %s)', (from, to, after, order) => {
    const f = list.find((i) => issueKey(i) === from)!;
    const t = list.find((i) => issueKey(i) === to)!;
    expect(keys(movedList(list, f, t, after))).toEqual(order);
  });

  it('leaves the list as it is for a task that is gone', () => {
    expect(keys(movedList(list, task('z:9 todo'), list[0], true))).toEqual(keys(list));
  });
});
