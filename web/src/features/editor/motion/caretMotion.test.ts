// The drawn caret's motion: which corners lead and trail, the springs
// settling, and the rounded shape.
import { expect, test } from 'vitest';
import { cornersOf, roundedPath, settleTimes, stepAxis } from './caretMotion';

test.each<[string, number, number, number[]]>([
  // Corners in the order top-left, top-right, bottom-right, bottom-left.
  ['a typed character: all together', 9, 0, [0.04, 0.04, 0.04, 0.04]],
  ['a step back on the line', -14, 0, [0.04, 0.04, 0.04, 0.04]],
  ['a long jump on the line: the right corners lead', 200, 0, [0.03, 0.1, 0.065, 0.03]],
  ['two lines down: the bottom corners arrive last', 0, 52, [0.03, 0.03, 0.1, 0.065]],
  ['up and more left: top-left last, then bottom-left', -40, -30, [0.1, 0.03, 0.03, 0.065]],
])('%s', (_, dx, dy, want) => {
  expect(settleTimes(dx, dy)).toEqual(want);
});

test('a corner spring comes to rest on its target, the slow one later', () => {
  const steps = (settle: number) => {
    let a = { offset: 40, velocity: 0 };
    let n = 0;
    while (a.offset !== 0 && n < 1000) {
      a = stepAxis(a, settle, 1 / 60);
      n++;
    }
    return n;
  };
  expect(steps(0.03)).toBeLessThan(steps(0.1));
  expect(steps(0.1)).toBeLessThan(60);
  expect(stepAxis({ offset: 5, velocity: 1 }, 0, 1 / 60)).toEqual({ offset: 0, velocity: 0 });
});

test('the shape: a bar with square corners, a block with rounded ones', () => {
  const bar = cornersOf({ left: 10, top: 20, height: 18, width: 2 });
  expect(bar).toEqual([
    [10, 20],
    [12, 20],
    [12, 38],
    [10, 38],
  ]);
  expect(roundedPath(bar, 0)).toBe(
    'M10.00 20.00Q10.00 20.00 10.00 20.00L12.00 20.00Q12.00 20.00 12.00 20.00L12.00 38.00Q12.00 38.00 12.00 38.00L10.00 38.00Q10.00 38.00 10.00 38.00Z',
  );
  // A radius larger than half a side stops at its middle.
  const block = roundedPath(cornersOf({ left: 0, top: 0, height: 10, width: 2 }), 2);
  expect(block.startsWith('M0.00 2.00Q0.00 0.00 1.00 0.00L1.00 0.00Q2.00 0.00 2.00 2.00')).toBe(true);
});
