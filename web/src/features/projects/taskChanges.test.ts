import { expect, it } from 'vitest';
import { changedNotes, closedMs } from './taskChanges';

it.each([
  ['2026-03-07', new Date(2026, 2, 7, 23, 59, 59, 999).getTime()],
  ['2026-03-07T09:15', new Date(2026, 2, 7, 9, 15, 59, 999).getTime()],
  ['2026-03-07T9:15', null],
  ['yesterday', null],
  [null, null],
])('a task closed %j ends at %j', (closed, ms) => expect(closedMs(closed)).toBe(ms));

it('counts the lines each note gained and lost, or none when a text is gone', () => {
  const [a, b] = changedNotes([
    { rel: 'a.md', before: 'one\ntwo\nthree', after: 'one\n2\nthree\nfour' },
    { rel: 'b.md', before: null, after: 'x' },
  ]);
  expect([a.added, a.removed, a.rows?.length]).toEqual([2, 1, 5]);
  expect([b.rows, b.added, b.removed]).toEqual([null, 0, 0]);
});
