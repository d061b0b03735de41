import { expect, it } from 'vitest';
import { dropOutcome } from './dropRules';
import { boardColumns, issueKey } from './issues';
import { task } from './taskFixtures';

const list = [
  task('a:1 todo 0'),
  task('a:2 todo 0'),
  task('a:3 todo 1'),
  task('b:1 todo 0'),
  task('a:5 doing 0', { priority: 'high' }),
  task('a:6 doing 0', { priority: 'high' }),
  task('a:7 doing 0'),
  task('a:8 done 0'),
];
const cols = boardColumns(list);
const at = (key: string) => list.find((i) => issueKey(i) === key)!;
const show = (o: ReturnType<typeof dropOutcome>) =>
  o === null
    ? null
    : o.kind === 'status'
      ? `status ${o.status}`
      : `move ${o.after ? 'after' : 'before'} ${issueKey(o.target)}`;

it.each([
  ['a:1', { column: 'doing' }, 'status doing'],
  ['a:1', { column: 'todo' }, null],
  ['a:1', 'a:8', 'status done'],
  ['a:8', 'a:1', 'status todo'],
  ['a:1', 'a:1', null],
  ['a:1', 'b:1', null],
  ['a:1', 'a:3', null],
  ['a:1', 'a:2', 'move after a:2'],
  ['a:2', 'a:1', 'move before a:1'],
  ['a:5', 'a:6', 'move after a:6'],
  ['a:6', 'a:5', 'move before a:5'],
  ['a:5', 'a:7', null],
] as const)('%s dropped on %j: %s', (from, over, outcome) => {
  const target = typeof over === 'string' ? { issue: at(over) } : over;
  expect(show(dropOutcome(at(from), target, cols))).toBe(outcome);
});
