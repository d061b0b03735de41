// Dragging entries of the tree onto folders: the selection moves when the
// dragged row is part of it, else the row alone; a drop on the tree area
// means the notes folder.
import { MeasuringStrategy, pointerWithin, type CollisionDetection, type Over } from '@dnd-kit/core';
import { useMemo, useState } from 'react';
import { useDragSetup } from '../../components/useDragSetup';
import type { TreeNode } from '../../ipc/types';
import { moveEntries, moveEntry } from '../../stores/vaultEntries';
import { isUnder } from '../../models/tabs/refs';
import { noSelection, type Selection } from '../../models/tree/selection';
import { findNode, normaliseEntries, parentOf } from '../../models/tree/treeModel';

interface Target {
  id: string;
  folder: string;
}

// A row under the pointer wins over the tree area around the rows.
const rowsFirst: CollisionDetection = (args) => {
  const hits = pointerWithin(args);
  const rows = hits.filter((h) => String(h.id).startsWith('row:'));
  return rows.length > 0 ? rows.slice(0, 1) : hits.filter((h) => h.id === 'root');
};

const CHIP_OFFSET = { x: 12, y: 10 };

function targetOf(over: Over | null): Target | null {
  const folder = over?.data.current?.folder;
  return over && typeof folder === 'string' ? { id: String(over.id), folder } : null;
}

function accepts(target: Target | null, entries: string[] | null): boolean {
  if (!target || !entries) return false;
  if (target.id === 'root') return entries.some((e) => parentOf(e) !== '');
  return !entries.some((e) => isUnder(target.folder, e));
}

export function useTreeDrag(opts: {
  tree: TreeNode[];
  sel: Selection;
  setSel(sel: Selection): void;
  closeMenu(): void;
}) {
  const { tree, sel, setSel, closeMenu } = opts;
  const [dragged, setDragged] = useState<string[] | null>(null);
  const [over, setOver] = useState<Target | null>(null);

  const endDrag = () => {
    setDragged(null);
    setOver(null);
  };
  const drag = useDragSetup({
    distance: 5,
    collisionDetection: rowsFirst,
    measure: MeasuringStrategy.WhileDragging,
    chipOffset: CHIP_OFFSET,
    onDragStart: (ev) => {
      const rel = String(ev.active.id);
      closeMenu();
      setDragged(sel.selected.has(rel) ? normaliseEntries([...sel.selected]) : [rel]);
    },
    onDragOver: (ev) => setOver(targetOf(ev.over)),
    onDragEnd: (ev) => {
      const target = targetOf(ev.over);
      const entries = dragged;
      endDrag();
      if (!target || !entries || !accepts(target, entries)) return;
      if (entries.length > 1) {
        setSel(noSelection);
        void moveEntries(entries, target.folder);
      } else void moveEntry(entries[0], target.folder);
    },
    onDragCancel: endDrag,
  });

  const draggedSet = useMemo(() => new Set(dragged ?? []), [dragged]);
  return {
    ...drag,
    dragged,
    /** The notes folder (the tree area) would take the drop. */
    overRoot: over?.id === 'root' && accepts(over, dragged),
    /** The folder row that would take the drop. */
    overRow: over && over.id.startsWith('row:') && accepts(over, dragged) ? over.id.slice(4) : null,
    isDragged: (rel: string) => dragged !== null && [...draggedSet].some((d) => isUnder(rel, d)),
    firstDragged: dragged ? findNode(tree, dragged[0]) : null,
  };
}
