// What the library shows of a folder: its entries in the tree's order, the
// covers of a sub-folder, the grid's measures and the sketch of a paper.
import type { TreeNode } from '../../ipc/types';
import { findNode, sortLevel, type TreeSort } from '../../models/tree/treeModel';

// The children of a folder ("" is the notes folder); null when the tree
// no longer has that folder.
export function levelEntries(tree: TreeNode[], dir: string, sort: TreeSort): TreeNode[] | null {
  if (dir === '') return sortLevel(tree, sort);
  const node = findNode(tree, dir);
  return node && node.kind === 'folder' ? sortLevel(node.children ?? [], sort) : null;
}

// A folder's own notes, or when it has none the first three found depth
// first below it; newest first, at most three.
export function coversOf(folder: TreeNode): TreeNode[] {
  const own = (folder.children ?? []).filter((c) => c.kind === 'note');
  let found = own;
  if (own.length === 0) {
    found = [];
    const visit = (nodes: TreeNode[]) => {
      for (const n of nodes) {
        if (found.length >= 3) return;
        if (n.kind === 'note') found.push(n);
        else visit(n.children ?? []);
      }
    };
    visit(folder.children ?? []);
  }
  return [...found].sort((a, b) => b.modifiedMs - a.modifiedMs).slice(0, 3);
}

export interface Grid {
  columns: number;
  gap: number;
  columnWidth: number;
  noteHeight: number;
  rowHeight: number;
}

export function gridLayout(viewWidth: number, hasFolders: boolean): Grid {
  const W = Math.max(1, viewWidth - 48);
  const gap = hasFolders ? 24 : 16;
  const fits = (a: number) => Math.floor((W + gap) / (a + gap));
  const columns = fits(200) >= 4 ? Math.max(4, fits(240)) : Math.min(3, Math.max(1, fits(160)));
  const columnWidth = Math.max(1, (W - gap * (columns - 1)) / columns);
  const noteHeight = (columnWidth * 6) / 5;
  return { columns, gap, columnWidth, noteHeight, rowHeight: hasFolders ? noteHeight / 0.94 : noteHeight };
}

// 32-bit FNV-1a over UTF-16 code units.
export function fnv1a(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

// xorshift32 (13, 17, 5), each value the state mod 1000 over 1000.
export function xorshift(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return (s % 1000) / 1000;
  };
}

export interface Sketch {
  heading: number;
  lines: { y: number; width: number }[];
}

// The heading bar and text lines of a paper that shows no real page; the
// same rel always gives the same sketch.
export function sketchOf(rel: string, paperWidth: number, paperHeight: number): Sketch {
  const rnd = xorshift(fnv1a(rel));
  const span = paperWidth - 24;
  const heading = span * (0.42 + 0.3 * rnd());
  const lines: Sketch['lines'] = [];
  for (let y = 30; y + 3 <= paperHeight - 14; y += 8.5) {
    const short = rnd() < 0.2;
    lines.push({ y, width: span * (short ? 0.3 + 0.3 * rnd() : 0.72 + 0.28 * rnd()) });
  }
  return { heading, lines };
}
