// One entry of the library grid: a folder drawn as a folder (a drop target
// while something else is dragged) or a note as a miniature page. Each card
// can be dragged, opened, renamed in place and has a menu.
import { useDraggable, useDroppable } from '@dnd-kit/core';
import { memo, useMemo, useState } from 'react';
import type { TreeNode } from '../../ipc/types';
import { createNote } from '../../stores/vaultEntries';
import { useT } from '../../texts';
import { displayName, isValidMoveTarget } from '../../models/tree/treeModel';
import { CardNameField } from './CardNameField';
import { FolderCard } from './FolderCard';
import { coversOf } from './libraryModel';
import { cachedHead, useHeadsVersion } from './noteHeads';
import { NoteSheet } from './NoteSheet';

export interface CardActions {
  open(node: TreeNode): void;
  menu(node: TreeNode, x: number, y: number): void;
  renamed(node: TreeNode, name: string | null): void;
}

interface CardProps {
  node: TreeNode;
  width: number;
  height: number;
  dragRel: string | null;
  renaming: boolean;
  pinned: boolean;
  menuOpen: boolean;
  actions: CardActions;
}

export const LibraryCard = memo(function LibraryCard({
  node,
  width,
  height,
  dragRel,
  renaming,
  pinned,
  menuOpen,
  actions,
}: CardProps) {
  const t = useT();
  const onOpen = () => actions.open(node);
  const onMenu = (x: number, y: number) => actions.menu(node, x, y);
  const onRenamed = (name: string | null) => actions.renamed(node, name);
  useHeadsVersion();
  const folder = node.kind === 'folder';
  const enabled = folder && !!dragRel && dragRel !== node.rel && isValidMoveTarget(dragRel, node.rel);
  const drop = useDroppable({ id: `folder:${node.rel}`, data: { folder: node.rel }, disabled: !folder || !enabled });
  const drag = useDraggable({ id: `card:${node.rel}`, data: { node }, disabled: renaming });
  const [hover, setHover] = useState(false);
  const [focused, setFocused] = useState(false);
  const dragged = dragRel === node.rel;
  const name = displayName(node);
  const nameEl = renaming ? (
    <CardNameField initial={name} onDone={onRenamed} />
  ) : (
    <p className="truncate text-[13px] font-semibold text-ink" data-testid="library-card-name">
      {name}
    </p>
  );
  const covers = useMemo(() => (folder ? coversOf(node) : []), [folder, node]);
  const more = (ev: React.MouseEvent<HTMLButtonElement>) => {
    const box = ev.currentTarget.getBoundingClientRect();
    onMenu(box.left, box.bottom + 4);
  };

  return (
    <div
      ref={(el) => {
        drop.setNodeRef(el);
        drag.setNodeRef(el);
      }}
      // While renaming, the drag's "disabled" state would be read out for the name field inside.
      {...(renaming ? {} : drag.attributes)}
      {...drag.listeners}
      role="button"
      tabIndex={0}
      title={node.rel}
      data-testid="library-card"
      data-rel={node.rel}
      data-kind={node.kind}
      data-drop={drop.isOver && enabled ? 'true' : undefined}
      className="group absolute bottom-0 left-0 outline-none"
      style={{ width, height }}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      onFocus={(ev) => setFocused(ev.currentTarget.matches(':focus-visible'))}
      onBlur={() => setFocused(false)}
      onClick={() => {
        if (!renaming) onOpen();
      }}
      onKeyDown={(ev) => {
        if (renaming || ev.target !== ev.currentTarget) return;
        if (ev.key === 'Enter' || ev.key === ' ') {
          ev.preventDefault();
          onOpen();
        }
      }}
      onContextMenu={(ev) => {
        ev.preventDefault();
        onMenu(ev.clientX, ev.clientY);
      }}
    >
      {folder ? (
        <FolderCard
          node={node}
          width={width}
          height={height}
          covers={covers}
          coverText={covers[0] ? cachedHead(covers[0].rel, covers[0].modifiedMs) : null}
          lifted={hover || focused || menuOpen || (drop.isOver && enabled)}
          dragged={dragged}
          name={nameEl}
          onNewNote={() => void createNote(node.rel)}
          onMore={more}
        />
      ) : (
        <NoteSheet
          node={node}
          pinned={pinned}
          menuOpen={menuOpen}
          dragged={dragged}
          nameEl={renaming ? nameEl : null}
          onMore={more}
          t={t}
        />
      )}
    </div>
  );
});
