// Dragging a card onto a folder card, a crumb or the shown folder's
// background moves it there. Held over a folder card, the drag enters that
// folder; a cancelled drag goes back to the folder it started in.
import { MeasuringStrategy, pointerWithin, type CollisionDetection } from '@dnd-kit/core';
import { useEffect, useRef, useState } from 'react';
import { useDragSetup } from '../../components/useDragSetup';
import type { TreeNode } from '../../ipc/types';
import { moveEntry } from '../../stores/vaultEntries';
import { isValidMoveTarget } from '../../models/tree/treeModel';

const HOVER_ENTER_MS = 700;
const CHIP_OFFSET = { x: 10, y: 10 };

// Among the targets under the pointer, any card or crumb wins over the
// folder's background.
const collide: CollisionDetection = (args) => {
  const hits = pointerWithin(args);
  const others = hits.filter((h) => !String(h.id).startsWith('bg:'));
  return others.length ? others : hits;
};

export function useLibraryDrag(dir: string, setDir: (dir: string) => void) {
  const [drag, setDrag] = useState<{ node: TreeNode; startDir: string } | null>(null);
  const hoverTimer = useRef<{ id: string; timer: number } | null>(null);

  const clearHover = () => {
    if (hoverTimer.current) window.clearTimeout(hoverTimer.current.timer);
    hoverTimer.current = null;
  };
  useEffect(() => clearHover, []);

  const setup = useDragSetup({
    distance: 6,
    collisionDetection: collide,
    measure: MeasuringStrategy.Always,
    chipOffset: CHIP_OFFSET,
    onDragStart: (ev) => {
      const node = ev.active.data.current?.node as TreeNode | undefined;
      if (node) setDrag({ node, startDir: dir });
    },
    onDragOver: (ev) => {
      const id = ev.over ? String(ev.over.id) : null;
      if (hoverTimer.current?.id === id) return;
      clearHover();
      if (!id || !id.startsWith('folder:')) return;
      const folder = ev.over!.data.current?.folder as string;
      hoverTimer.current = {
        id,
        timer: window.setTimeout(() => {
          hoverTimer.current = null;
          setDir(folder);
        }, HOVER_ENTER_MS),
      };
    },
    onDragEnd: (ev) => {
      clearHover();
      const node = drag?.node;
      setDrag(null);
      const folder = ev.over?.data.current?.folder as string | undefined;
      if (node && folder !== undefined && isValidMoveTarget(node.rel, folder) && folder !== node.rel)
        void moveEntry(node.rel, folder);
    },
    onDragCancel: () => {
      clearHover();
      if (drag) setDir(drag.startDir);
      setDrag(null);
    },
  });

  return {
    ...setup,
    /** The dragged entry. */
    dragged: drag?.node ?? null,
    /** The shown folder's background takes the drop. */
    backgroundTakes: !!drag && isValidMoveTarget(drag.node.rel, dir),
  };
}
