import { expect, it } from 'vitest';
import { moveCursor, type Direction } from './keyboard';

const board = [['t1', 't2', 't3'], [], ['d1'], ['c1', 'c2']];

it.each([
  [null, 'down', true, 't1'],
  ['gone', 'left', true, 't1'],
  ['t1', 'down', true, 't2'],
  ['t3', 'down', true, 't3'],
  ['t1', 'up', true, 't1'],
  ['t2', 'right', true, 'd1'],
  ['t3', 'right', true, 'd1'],
  ['d1', 'right', true, 'c1'],
  ['c2', 'left', true, 'd1'],
  ['d1', 'left', true, 't1'],
  ['t2', 'left', true, 't2'],
  ['c2', 'right', true, 'c2'],
  ['t2', 'right', false, 't2'],
] as const)('from %j %s (board: %s) to %j', (cursor, dir, sideways, to) =>
  expect(moveCursor(board, cursor, dir as Direction, sideways)).toBe(to),
);

it('has nowhere to go without tasks', () => expect(moveCursor([[], []], null, 'down', true)).toBeNull());
