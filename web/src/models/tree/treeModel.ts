// The note tree as the sidebar shows it: its order, the rows that are
// visible, and the rules for moving and deleting several entries at once.
import type { TreeNode } from '../../ipc/types';
import { isUnder } from '../tabs/refs';

export type TreeSort = 'name' | 'modified';

// The back end sends folders first, then notes, each by lower-cased name.
// By modified time, folders keep their order and come first, and notes
// follow newest first; equal times keep their name order.
export function sortLevel(nodes: TreeNode[], sort: TreeSort): TreeNode[] {
  if (sort === 'name') return nodes;
  const folders = nodes.filter((n) => n.kind === 'folder');
  const notes = nodes
    .map((n, i) => ({ n, i }))
    .filter((x) => x.n.kind === 'note')
    .sort((a, b) => b.n.modifiedMs - a.n.modifiedMs || a.i - b.i)
    .map((x) => x.n);
  return [...folders, ...notes];
}

// Every node, each folder before what it holds. A stack rather than nested
// generators, whose cost per node grows with its depth.
export function* walk(nodes: TreeNode[]): Generator<TreeNode> {
  const stack: { level: TreeNode[]; at: number }[] = [{ level: nodes, at: 0 }];
  while (stack.length) {
    const top = stack[stack.length - 1];
    if (top.at === top.level.length) {
      stack.pop();
      continue;
    }
    const n = top.level[top.at++];
    yield n;
    if (n.children) stack.push({ level: n.children, at: 0 });
  }
}

export function noteNodes(tree: TreeNode[]): TreeNode[] {
  const notes: TreeNode[] = [];
  for (const n of walk(tree)) if (n.kind === 'note') notes.push(n);
  return notes;
}

export function noteRels(tree: TreeNode[]): Set<string> {
  return new Set(noteNodes(tree).map((n) => n.rel));
}

// The 8 most recently modified notes.
export function recentFromTree(tree: TreeNode[]): string[] {
  return noteNodes(tree)
    .sort((a, b) => b.modifiedMs - a.modifiedMs)
    .slice(0, 8)
    .map((n) => n.rel);
}

// Down the folders of the path, not through the whole tree: the palette and
// the menus look up a few entries of vaults of thousands.
export function findNode(tree: TreeNode[], rel: string): TreeNode | null {
  let level: TreeNode[] | undefined = tree;
  while (level) {
    const here: TreeNode[] = level;
    level = undefined;
    for (const n of here) {
      if (n.rel === rel) return n;
      if (n.children && rel.startsWith(n.rel + '/')) {
        level = n.children;
        break;
      }
    }
  }
  return null;
}

export function parentOf(rel: string): string {
  const at = rel.lastIndexOf('/');
  return at < 0 ? '' : rel.slice(0, at);
}

export function baseName(rel: string): string {
  return rel.slice(rel.lastIndexOf('/') + 1);
}

export function stripNoteExt(name: string): string {
  return name.replace(/\.md$/i, '');
}

// Every ancestor folder of a rel, outermost first (not the rel itself).
export function ancestors(rel: string): string[] {
  const parts = rel.split('/');
  return parts.slice(0, -1).map((_, i) => parts.slice(0, i + 1).join('/'));
}

// Duplicates removed, plain text order, and nothing inside another entry
// of the list: a folder and a note in it are the folder alone.
export function normaliseEntries(rels: readonly string[]): string[] {
  const sorted = [...new Set(rels)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return sorted.filter((r) => !sorted.some((o) => o !== r && isUnder(r, o)));
}

// A folder an entry may move into: not where it is, not itself or inside it.
export function isValidMoveTarget(entry: string, folder: string): boolean {
  return folder !== parentOf(entry) && !isUnder(folder, entry);
}

export interface TreeRow {
  kind: 'entry' | 'empty';
  node: TreeNode;
  depth: number;
}

// The rows on screen, top to bottom: open folders show their children (or
// an "empty" row).
export function visibleRows(tree: TreeNode[], expanded: ReadonlySet<string>, sort: TreeSort): TreeRow[] {
  const rows: TreeRow[] = [];
  const add = (nodes: TreeNode[], depth: number) => {
    for (const node of sortLevel(nodes, sort)) {
      rows.push({ kind: 'entry', node, depth });
      if (node.kind !== 'folder' || !expanded.has(node.rel)) continue;
      const children = node.children ?? [];
      if (children.length === 0) rows.push({ kind: 'empty', node, depth: depth + 1 });
      else add(children, depth + 1);
    }
  };
  add(tree, 0);
  return rows;
}

export function foldersDepthFirst(tree: TreeNode[]): TreeNode[] {
  return [...walk(tree)].filter((n) => n.kind === 'folder');
}

export function displayName(node: TreeNode): string {
  return node.kind === 'note' ? stripNoteExt(node.name) : node.name;
}
