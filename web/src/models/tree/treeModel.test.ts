import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../../ipc/types';
import { extendTo, plainClick, rangeClick, toggleClick, type Selection } from './selection';
import {
  findNode,
  isValidMoveTarget,
  noteNodes,
  normaliseEntries,
  recentFromTree,
  sortLevel,
  visibleRows,
  walk,
} from './treeModel';

const note = (rel: string, modifiedMs = 0): TreeNode => ({
  name: rel.split('/').pop()!,
  rel,
  kind: 'note',
  modifiedMs,
});
const folder = (rel: string, children: TreeNode[] = []): TreeNode => ({
  name: rel.split('/').pop()!,
  rel,
  kind: 'folder',
  modifiedMs: 0,
  children,
});

describe('tree order', () => {
  const level = [folder('b'), folder('a'), note('x.md', 5), note('y.md', 9), note('z.md', 5)];
  it('by name is as the back end sent it', () => expect(sortLevel(level, 'name')).toBe(level));
  it('by modified keeps folders first and notes newest first, ties in name order', () => {
    expect(sortLevel(level, 'modified').map((n) => n.rel)).toEqual(['b', 'a', 'y.md', 'x.md', 'z.md']);
  });
  it('the recent notes are the 8 newest of the whole tree', () => {
    const tree = [
      folder(
        'f',
        Array.from({ length: 9 }, (_, i) => note(`f/${i}.md`, i)),
      ),
      note('top.md', 100),
    ];
    expect(recentFromTree(tree)).toEqual([
      'top.md',
      'f/8.md',
      'f/7.md',
      'f/6.md',
      'f/5.md',
      'f/4.md',
      'f/3.md',
      'f/2.md',
    ]);
  });
});

describe('visibleRows', () => {
  const tree = [folder('a', [note('a/1.md'), folder('a/b')]), note('z.md')];
  it('shows the children of open folders and "empty" for an empty one', () => {
    const rows = visibleRows(tree, new Set(['a', 'a/b']), 'name');
    expect(rows.map((r) => `${r.kind}:${r.node.rel}:${r.depth}`)).toEqual([
      'entry:a:0',
      'entry:a/1.md:1',
      'entry:a/b:1',
      'empty:a/b:2',
      'entry:z.md:0',
    ]);
    expect(visibleRows(tree, new Set(), 'name')).toHaveLength(2);
  });
});

describe('several entries at once', () => {
  it('a folder and a note inside it act as the folder alone', () => {
    expect(normaliseEntries(['f/n.md', 'f', 'g.md', 'f', 'fx.md'])).toEqual(['f', 'fx.md', 'g.md']);
  });
  it.each([
    ['n.md', '', false],
    ['f/n.md', '', true],
    ['f/n.md', 'f', false],
    ['f/n.md', 'g', true],
    ['f', 'f', false],
    ['f', 'f/sub', false],
    ['f', 'fx', true],
  ])('%s into %j: %s', (entry, target, ok) => expect(isValidMoveTarget(entry, target)).toBe(ok));
});

describe('selection', () => {
  const visible = ['a', 'b', 'c', 'd'];
  const sel = (s: Selection) => [...s.selected].sort();

  it('a plain click clears the selection and sets the anchor', () => {
    expect(plainClick('b')).toEqual({ selected: new Set(), anchor: 'b' });
  });
  it('the toggle click first takes the current note', () => {
    const s = toggleClick(plainClick('a'), 'c', 'a');
    expect(sel(s)).toEqual(['a', 'c']);
    expect(s.anchor).toBe('c');
    expect(sel(toggleClick(s, 'c', 'a'))).toEqual(['a']);
    // The current row itself toggles alone.
    expect(sel(toggleClick({ selected: new Set(), anchor: null }, 'a', 'a'))).toEqual(['a']);
  });
  it('a range runs from the anchor, else the current note, else the clicked row', () => {
    expect(sel(rangeClick(plainClick('b'), 'd', visible, null))).toEqual(['b', 'c', 'd']);
    expect(sel(rangeClick({ selected: new Set(), anchor: null }, 'a', visible, 'c'))).toEqual(['a', 'b', 'c']);
    expect(sel(rangeClick({ selected: new Set(), anchor: null }, 'b', visible, null))).toEqual(['b']);
    expect(rangeClick(plainClick('b'), 'd', visible, null).anchor).toBe('b');
  });
  it('Shift with an arrow first takes the focused row', () => {
    expect(sel(extendTo({ selected: new Set(), anchor: null }, 'b', 'c'))).toEqual(['b', 'c']);
  });
});

describe('finding entries', () => {
  const tree = [
    folder('a', [note('a/1.md'), folder('a/b', [note('a/b/deep.md')])]),
    folder('ab', [note('ab/1.md')]),
    note('z.md'),
  ];
  it.each([
    ['a note at the top', 'z.md', 'z.md'],
    ['a folder', 'a/b', 'a/b'],
    ['a note two folders down', 'a/b/deep.md', 'a/b/deep.md'],
    ['a folder whose name starts like another', 'ab/1.md', 'ab/1.md'],
    ['nothing of that path', 'a/b/none.md', null],
    ['a name cut short', 'a/b/deep', null],
  ])('%s', (_, rel, want) => {
    expect(findNode(tree, rel)?.rel ?? null).toBe(want);
  });

  it('walks every entry, each folder before what it holds', () => {
    expect([...walk(tree)].map((n) => n.rel)).toEqual(['a', 'a/1.md', 'a/b', 'a/b/deep.md', 'ab', 'ab/1.md', 'z.md']);
    expect(noteNodes(tree).map((n) => n.rel)).toEqual(['a/1.md', 'a/b/deep.md', 'ab/1.md', 'z.md']);
  });
});
