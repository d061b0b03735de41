// The line comparison: shared ends, the walk over the middle, the bound
// on the table, and the context kept around changes.
import { describe, expect, it } from 'vitest';
import {
  changeCounts,
  changeRows,
  DIFF_LIMIT,
  foldContext,
  lineDiff,
  type ChangeRow,
  type DiffRow,
} from './changeRows';

// Rows written as "=same|-removed|+added".
const rows = (written: string) =>
  written
    .split('|')
    .filter(Boolean)
    .map((w): DiffRow => ({ kind: w[0] === '-' ? 'del' : w[0] === '+' ? 'add' : 'same', text: w.slice(1) }));

describe('lineDiff', () => {
  it.each([
    ['identical texts', 'a\nb', 'a\nb', '=a|=b'],
    ['an empty text has no lines', '', 'a\nb\nc', '+a|+b|+c'],
    ['everything removed', 'a\nb', '', '-a|-b'],
    ['one line changed in the middle', 'a\nb\nc', 'a\nB\nc', '=a|-b|+B|=c'],
    ['a line inserted', 'a\nc', 'a\nb\nc', '=a|+b|=c'],
    ['ties drop the old line first', 'a\nb', 'b\na', '-a|=b|+a'],
    ['a trailing line break is a last, empty line', 'a\n', 'a\nb\n', '=a|+b|='],
    ['lines keep their spaces', '  x', ' x', '-  x|+ x'],
  ])('%s', (_, before, after, expected) => {
    expect(lineDiff(before, after)).toEqual(rows(expected));
  });

  it('finds the common lines of middles up to the limit', () => {
    const a = Array.from({ length: DIFF_LIMIT }, (_, i) => (i === 600 ? 'shared' : `old ${i}`));
    const b = Array.from({ length: DIFF_LIMIT }, (_, i) => (i === 300 ? 'shared' : `new ${i}`));
    const diff = lineDiff(['top', ...a, 'end'].join('\n'), ['top', ...b, 'end'].join('\n'));
    expect(diff.filter((r) => r.kind === 'same').map((r) => r.text)).toEqual(['top', 'shared', 'end']);
    expect(changeCounts(diff)).toEqual({ added: DIFF_LIMIT - 1, removed: DIFF_LIMIT - 1 });
  });

  it('past the limit removes the whole old middle, then adds the new one', () => {
    const a = Array.from({ length: DIFF_LIMIT + 1 }, (_, i) => (i === 600 ? 'shared' : `old ${i}`));
    const b = Array.from({ length: 10 }, (_, i) => (i === 5 ? 'shared' : `new ${i}`));
    const diff = lineDiff(['top', ...a, 'end'].join('\n'), ['top', ...b, 'end'].join('\n'));
    expect(diff[0]).toEqual({ kind: 'same', text: 'top' });
    expect(diff.slice(1, DIFF_LIMIT + 2).every((r) => r.kind === 'del')).toBe(true);
    expect(diff.slice(DIFF_LIMIT + 2, -1)).toEqual(b.map((text) => ({ kind: 'add', text })));
    expect(diff.at(-1)).toEqual({ kind: 'same', text: 'end' });
  });
});

describe('change rows', () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`);

  it('compare a text with itself as one skip row', () => {
    expect(changeRows('a\nb\nc', 'a\nb\nc')).toEqual([{ kind: 'skip', count: 3 }]);
    expect(changeRows('', '')).toEqual([]);
  });

  it('compare an empty text with three lines as three add rows', () => {
    expect(changeRows('', 'a\nb\nc')).toEqual(rows('+a|+b|+c'));
  });

  it('keep three lines on each side of a change and fold the rest', () => {
    const before = lines(12);
    const after = before.map((l, i) => (i === 5 ? 'changed' : l));
    const got = changeRows(before.join('\n'), after.join('\n'));
    const shape = got.map((r) => (r.kind === 'skip' ? `skip ${r.count}` : `${r.kind} ${r.text}`));
    expect(shape).toEqual([
      'skip 2',
      'same line 2',
      'same line 3',
      'same line 4',
      'del line 5',
      'add changed',
      'same line 6',
      'same line 7',
      'same line 8',
      'skip 3',
    ]);
  });

  it('join changes whose context meets, and count only changes', () => {
    const folded: ChangeRow[] = foldContext(rows('=a|-b|=c|=d|=e|=f|=g|=h|+i|=j'));
    expect(folded).toEqual([...rows('=a|-b|=c|=d|=e|=f|=g|=h|+i|=j')]);
    const apart = foldContext(rows('-a|=b|=c|=d|=e|=f|=g|=h|+i'));
    expect(apart).toEqual([...rows('-a|=b|=c|=d'), { kind: 'skip', count: 1 }, ...rows('=f|=g|=h|+i')]);
    expect(changeCounts(apart)).toEqual({ added: 1, removed: 1 });
  });
});
