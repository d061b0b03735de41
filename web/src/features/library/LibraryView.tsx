// One folder of the vault as a grid of cards: sub-folders drawn as folders,
// notes as miniature pages. Cards open, have menus, rename in place and
// move by dragging onto folders and crumbs.
import { DndContext, DragOverlay } from '@dnd-kit/core';
import { useEffect, useMemo, useRef, useState } from 'react';
import { ContextMenu, type MenuEntry } from '../../components/ContextMenu';
import type { TreeNode } from '../../ipc/types';
import { openNote, renameEntry } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { MoveDialog } from '../tree/MoveDialog';
import { displayName } from '../../models/tree/treeModel';
import { LibraryBackground } from './LibraryBackground';
import type { CardActions } from './LibraryCard';
import { LibraryDragChip } from './LibraryDragChip';
import { LibraryGrid } from './LibraryGrid';
import { LibraryHeader } from './LibraryHeader';
import { cardMenu } from './libraryMenu';
import { coversOf, levelEntries } from './libraryModel';
import { loadHeads } from './noteHeads';
import { useLibraryDrag } from './useLibraryDrag';
import { useSize } from './useSize';

// The view re-renders when the scroll position enters another band of this
// height, not at every scrolled pixel.
const BAND_PX = 200;

const setDir = (dir: string) => useVaultStore.setState({ libraryFolder: dir });

export function LibraryView({ active }: { active: boolean }) {
  const t = useT();
  const tree = useVaultStore((s) => s.tree);
  const dir = useVaultStore((s) => s.libraryFolder);
  const sort = useVaultStore((s) => s.treeSort);
  const pinned = useVaultStore((s) => s.pinned);
  const entries = useMemo(() => levelEntries(tree, dir, sort), [tree, dir, sort]);
  const scroller = useRef<HTMLDivElement | null>(null);
  const { width, height } = useSize(scroller);
  const [band, setBand] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number; node: TreeNode } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [moving, setMoving] = useState<string | null>(null);
  const drag = useLibraryDrag(dir, setDir);

  // A folder that went away sends the view back to the top.
  useEffect(() => {
    if (entries === null) setDir('');
  }, [entries]);
  useEffect(() => {
    scroller.current?.scrollTo({ top: 0 });
    setBand(0);
  }, [dir]);

  const level = useMemo(() => entries ?? [], [entries]);

  // The heads the level needs: its notes and each folder's first cover.
  useEffect(() => {
    if (!active) return;
    const wanted: TreeNode[] = [];
    for (const n of level) {
      if (n.kind === 'note') wanted.push(n);
      else {
        const c = coversOf(n)[0];
        if (c) wanted.push(c);
      }
    }
    void loadHeads(wanted);
  }, [active, level]);

  const open = (node: TreeNode) => {
    if (node.kind === 'folder') setDir(node.rel);
    else openNote({ kind: 'vault', rel: node.rel });
  };

  const menuItems = (node: TreeNode): MenuEntry[] =>
    cardMenu({
      t,
      node,
      pinned: pinned.includes(node.rel),
      onOpen: () => open(node),
      onRename: () => setRenaming(node.rel),
      onMove: () => setMoving(node.rel),
    });

  const renamed = (node: TreeNode, name: string | null) => {
    setRenaming(null);
    const next = name?.trim();
    if (next && next !== displayName(node)) void renameEntry(node.rel, next);
  };
  // One object for the view's life, so the cards keep their memo.
  const current = useRef({ open, renamed });
  current.current = { open, renamed };
  const actions = useMemo<CardActions>(
    () => ({
      open: (node) => current.current.open(node),
      menu: (node, x, y) => setMenu({ x, y, node }),
      renamed: (node, name) => current.current.renamed(node, name),
    }),
    [],
  );
  const dragRel = drag.dragged?.rel ?? null;

  return (
    <DndContext {...drag.context}>
      <div
        ref={scroller}
        className="h-full overflow-y-auto px-6"
        data-testid="shown-view"
        data-view="library"
        data-dir={dir}
        onScroll={(ev) => setBand(Math.floor(ev.currentTarget.scrollTop / BAND_PX))}
      >
        <LibraryBackground dir={dir} enabled={drag.backgroundTakes}>
          <LibraryHeader dir={dir} dragRel={dragRel} onGo={setDir} onNewFolder={setRenaming} />
          {level.length === 0 ? (
            <p className="mt-16 text-center text-[13px] text-muted" data-testid="library-empty">
              {t('library.empty')}
            </p>
          ) : (
            width > 0 && (
              <LibraryGrid
                level={level}
                width={width}
                height={height}
                top={band * BAND_PX}
                bandPx={BAND_PX}
                dragRel={dragRel}
                renaming={renaming}
                pinned={pinned}
                menuRel={menu?.node.rel ?? null}
                actions={actions}
              />
            )
          )}
        </LibraryBackground>
      </div>
      <DragOverlay {...drag.overlay}>{drag.dragged && <LibraryDragChip node={drag.dragged} />}</DragOverlay>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.node)} onClose={() => setMenu(null)} />}
      {moving && <MoveDialog entries={[moving]} onClose={() => setMoving(null)} />}
    </DndContext>
  );
}
