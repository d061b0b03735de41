import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../../ipc/types';
import { coversOf, fnv1a, gridLayout, levelEntries, sketchOf, xorshift } from './libraryModel';

const note = (rel: string, ms = 0): TreeNode => ({ name: rel.split('/').pop()!, rel, kind: 'note', modifiedMs: ms });
const folder = (rel: string, children: TreeNode[]): TreeNode => ({
  name: rel.split('/').pop()!,
  rel,
  kind: 'folder',
  children,
  modifiedMs: 0,
});

describe('grid', () => {
  it.each([
    // width, folders, columns, column width
    [1000, true, 4, 220],
    [600, false, 3, (552 - 32) / 3],
    [300, false, 1, 252],
    [1500, false, 5, (1452 - 64) / 5],
  ])('%i px wide (folders: %s) has %i columns of %f px', (w, folders, columns, colW) => {
    const g = gridLayout(w, folders);
    expect(g.columns).toBe(columns);
    expect(g.columnWidth).toBeCloseTo(colW);
    expect(g.noteHeight).toBeCloseTo((colW * 6) / 5);
    expect(g.rowHeight).toBeCloseTo(folders ? g.noteHeight / 0.94 : g.noteHeight);
  });

  it('never has a width under 1', () => {
    expect(gridLayout(0, false).columnWidth).toBeGreaterThanOrEqual(1);
  });
});

describe('entries', () => {
  const tree = [folder('A', [folder('A/B', []), note('A/old.md', 1), note('A/new.md', 9)]), note('top.md', 5)];

  it('lists a level in the tree order or with notes newest first, folders first', () => {
    expect(levelEntries(tree, 'A', 'name')!.map((n) => n.rel)).toEqual(['A/B', 'A/old.md', 'A/new.md']);
    expect(levelEntries(tree, 'A', 'modified')!.map((n) => n.rel)).toEqual(['A/B', 'A/new.md', 'A/old.md']);
    expect(levelEntries(tree, '', 'name')!.map((n) => n.rel)).toEqual(['A', 'top.md']);
  });

  it('has no entries for a folder that is gone or is a note', () => {
    expect(levelEntries(tree, 'Gone', 'name')).toBeNull();
    expect(levelEntries(tree, 'top.md', 'name')).toBeNull();
  });
});

describe('covers', () => {
  it('takes its own notes newest first, at most three', () => {
    const f = folder('F', [
      note('F/a', 1),
      note('F/b', 4),
      note('F/c', 3),
      note('F/d', 2),
      folder('F/sub', [note('F/sub/z', 99)]),
    ]);
    expect(coversOf(f).map((n) => n.rel)).toEqual(['F/b', 'F/c', 'F/d']);
  });

  it('takes the first three notes depth first when it has none of its own', () => {
    const f = folder('F', [
      folder('F/x', [folder('F/x/y', [note('F/x/y/1', 1)]), note('F/x/2', 5)]),
      folder('F/z', [note('F/z/3', 3), note('F/z/4', 9)]),
    ]);
    expect(coversOf(f).map((n) => n.rel)).toEqual(['F/x/2', 'F/z/3', 'F/x/y/1']);
  });
});

describe('sketch', () => {
  it('hashes UTF-16 code units with FNV-1a', () => {
    expect(fnv1a('')).toBe(2166136261);
    expect(fnv1a('a')).toBe(0xe40c292c);
    expect(fnv1a('é')).not.toBe(fnv1a('e'));
  });

  it('draws from xorshift32, a zero seed read as 1', () => {
    // 1 -> 270369 -> 67634689 (13, 17, 5 shifts).
    const r = xorshift(0);
    expect(r()).toBeCloseTo(0.369);
    expect(r()).toBeCloseTo(0.689);
  });

  it('gives a folder the same sketch every time, its lines within the paper', () => {
    const a = sketchOf('Projects/Plan.md', 176, 200);
    expect(sketchOf('Projects/Plan.md', 176, 200)).toEqual(a);
    expect(a.lines[0].y).toBe(30);
    expect(a.lines.at(-1)!.y + 3).toBeLessThanOrEqual(186);
    for (const l of a.lines) expect(l.width).toBeLessThanOrEqual(152);
    expect(a.heading).toBeGreaterThanOrEqual(152 * 0.42);
  });
});
