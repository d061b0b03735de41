// The drawn selection's lines: rectangles grouped by line, lines at least
// their line height tall, overlaps split; where a dropped strip goes.
import { expect, test } from 'vitest';
import { groupLines, leavingTarget, type LineRect } from './selectionMotion';

const r = (top: number, bottom: number, left: number, right: number, lineHeight = 0): LineRect => ({
  top,
  bottom,
  left,
  right,
  lineHeight,
});

test.each<[string, LineRect[], LineRect[]]>([
  ['pieces of one line become one strip', [r(0, 20, 50, 80), r(2, 18, 10, 40), r(1, 21, 80, 120)], [r(0, 21, 10, 120)]],
  ['two lines stay two, sorted', [r(30, 50, 0, 40), r(0, 20, 10, 90)], [r(0, 20, 10, 90), r(30, 50, 0, 40)]],
  ['a short rectangle grows to its line height around its middle', [r(10, 20, 0, 10, 30)], [r(0, 30, 0, 10, 30)]],
  [
    'grown lines that overlap meet in the middle',
    [r(0, 20, 0, 10, 30), r(26, 46, 0, 10, 30)],
    [r(-5, 23, 0, 10, 30), r(23, 51, 0, 10, 30)],
  ],
  [
    'a small overlap does not join two lines',
    [r(0, 20, 0, 10), r(15, 35, 0, 10)],
    [r(0, 17.5, 0, 10), r(17.5, 35, 0, 10)],
  ],
])('%s', (_, rects, want) => {
  expect(groupLines(rects)).toEqual(want);
});

test('a dropped strip flattens onto the nearest line, on the side it came from', () => {
  const lines = [r(0, 20, 0, 100), r(20, 40, 0, 60)];
  expect(leavingTarget(r(40, 60, 0, 80), lines)).toEqual({ top: 40, bottom: 40, left: 0, right: 60 });
  expect(leavingTarget(r(-20, 0, 0, 80), lines)).toEqual({ top: 0, bottom: 0, left: 0, right: 100 });
  expect(leavingTarget(r(0, 20, 0, 80), [])).toBeNull();
});
