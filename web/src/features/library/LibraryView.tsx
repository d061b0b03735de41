// One folder of the vault as a grid of cards: sub-folders drawn as folders,
// notes as miniature pages. Cards open, have menus, rename in place and
// move by dragging onto folders and crumbs. Only the rows near the visible
// area are rendered.
import {
  DndContext,
  DragOverlay,
  MeasuringStrategy,
  PointerSensor,
  pointerWithin,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
  type Modifier,
} from '@dnd-kit/core';
import { IconChevronRight, IconFile, IconFilePlus, IconFolder, IconFolderPlus } from '@tabler/icons-react';
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ContextMenu, type MenuEntry } from '../../components/ContextMenu';
import { useNameField } from '../../components/useNameField';
import type { TreeNode } from '../../ipc/types';
import { createFolder, createNote, moveEntry, openNote, renameEntry } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { MoveDialog } from '../tree/MoveDialog';
import { displayName, isValidMoveTarget } from '../../models/tree/treeModel';
import { FolderCard } from './FolderCard';
import { cardMenu } from './libraryMenu';
import { coversOf, gridLayout, levelEntries } from './libraryModel';
import { cachedHead, loadHeads, useHeadsVersion } from './noteHeads';
import { NoteSheet } from './NoteSheet';

const NEAR_PX = 800;
// The view re-renders when the scroll position enters another band of this
// height, not at every scrolled pixel.
const BAND_PX = 200;
const HOVER_ENTER_MS = 700;

const setDir = (dir: string) => useVaultStore.setState({ libraryFolder: dir });

// Among the targets under the pointer, any card or crumb wins over the
// folder's background.
const collide: CollisionDetection = (args) => {
  const hits = pointerWithin(args);
  const others = hits.filter((h) => !String(h.id).startsWith('bg:'));
  return others.length ? others : hits;
};

// The drag chip sits 10 px right of and below the pointer.
const besidePointer: Modifier = ({ activatorEvent, activeNodeRect, transform }) => {
  if (!(activatorEvent instanceof PointerEvent) || !activeNodeRect) return transform;
  return {
    ...transform,
    x: transform.x + activatorEvent.clientX - activeNodeRect.left + 10,
    y: transform.y + activatorEvent.clientY - activeNodeRect.top + 10,
  };
};

function NameField({ initial, onDone }: { initial: string; onDone(name: string | null): void }) {
  const field = useNameField(onDone);
  return (
    <input
      ref={field.ref}
      defaultValue={initial}
      data-testid="library-rename"
      className="w-full rounded border border-line bg-bg px-1 text-[13px] font-semibold text-ink outline-none focus:border-ink/40"
      onPointerDown={(ev) => ev.stopPropagation()}
      onClick={(ev) => ev.stopPropagation()}
      onKeyDown={(ev) => field.onKeyDown(ev, ev.currentTarget.value)}
      onBlur={(ev) => field.finish(ev.currentTarget.value)}
    />
  );
}

interface CardActions {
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

const Card = memo(function Card({ node, width, height, dragRel, renaming, pinned, menuOpen, actions }: CardProps) {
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
    <NameField initial={name} onDone={onRenamed} />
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

function Crumb({
  rel,
  label,
  last,
  dragRel,
  onGo,
}: {
  rel: string;
  label: string;
  last: boolean;
  dragRel: string | null;
  onGo(): void;
}) {
  const enabled = !!dragRel && isValidMoveTarget(dragRel, rel);
  const drop = useDroppable({ id: `crumb:${rel}`, data: { folder: rel }, disabled: !enabled });
  const over = drop.isOver && enabled;
  return (
    <button
      ref={drop.setNodeRef}
      type="button"
      aria-current={last ? 'page' : undefined}
      data-testid="library-crumb"
      data-rel={rel}
      onClick={onGo}
      className={`max-w-[220px] truncate rounded-md px-1.5 py-0.5 text-[13px] ${last ? 'font-semibold text-ink' : 'text-muted hover:text-ink'} ${
        over ? 'bg-invert text-invert-ink' : ''
      }`}
    >
      {label}
    </button>
  );
}

// The shown folder's background as a drop target (counted only when no card
// or crumb is under the pointer). One id whichever folder is shown, so a
// folder entered during a drag takes drops at once.
function Background({ dir, enabled, children }: { dir: string; enabled: boolean; children: ReactNode }) {
  const drop = useDroppable({ id: 'bg:', data: { folder: dir }, disabled: !enabled });
  return (
    <div ref={drop.setNodeRef} className="min-h-full pb-8" data-testid="library-background">
      {children}
    </div>
  );
}

function useSize(ref: React.RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

export function LibraryView({ active }: { active: boolean }) {
  const t = useT();
  const tree = useVaultStore((s) => s.tree);
  const dir = useVaultStore((s) => s.libraryFolder);
  const sort = useVaultStore((s) => s.treeSort);
  const vaultName = useVaultStore((s) => s.name);
  const pinned = useVaultStore((s) => s.pinned);
  const entries = useMemo(() => levelEntries(tree, dir, sort), [tree, dir, sort]);
  const scroller = useRef<HTMLDivElement | null>(null);
  const { width, height } = useSize(scroller);
  const [band, setBand] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number; node: TreeNode } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [moving, setMoving] = useState<string | null>(null);
  const [drag, setDrag] = useState<{ node: TreeNode; startDir: string } | null>(null);
  const hoverTimer = useRef<{ id: string; timer: number } | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));

  // A folder that went away sends the view back to the top.
  useEffect(() => {
    if (entries === null) setDir('');
  }, [entries]);
  useEffect(() => {
    scroller.current?.scrollTo({ top: 0 });
    setBand(0);
  }, [dir]);

  const level = entries ?? [];
  const hasFolders = level.some((n) => n.kind === 'folder');
  const grid = gridLayout(width, hasFolders);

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

  const rows: TreeNode[][] = [];
  for (let i = 0; i < level.length; i += grid.columns) rows.push(level.slice(i, i + grid.columns));
  const rowStep = grid.rowHeight + grid.gap;
  const gridTop = 44 + 14;
  const top = band * BAND_PX;
  const first = Math.max(0, Math.floor((top - gridTop - NEAR_PX) / rowStep));
  const last = Math.min(rows.length - 1, Math.floor((top + BAND_PX + height - gridTop + NEAR_PX) / rowStep));
  const gridHeight = rows.length ? rows.length * rowStep - grid.gap : 0;

  const crumbs = [{ rel: '', label: vaultName || t('library.title') }];
  if (dir) {
    const parts = dir.split('/');
    parts.forEach((p, i) => crumbs.push({ rel: parts.slice(0, i + 1).join('/'), label: p }));
  }

  const open = (node: TreeNode) => {
    if (node.kind === 'folder') setDir(node.rel);
    else openNote({ kind: 'vault', rel: node.rel });
  };

  const clearHover = () => {
    if (hoverTimer.current) window.clearTimeout(hoverTimer.current.timer);
    hoverTimer.current = null;
  };
  const onDragStart = (ev: DragStartEvent) => {
    const node = ev.active.data.current?.node as TreeNode | undefined;
    if (node) setDrag({ node, startDir: dir });
  };
  const onDragOver = (ev: DragOverEvent) => {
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
  };
  const onDragEnd = (ev: DragEndEvent) => {
    clearHover();
    const node = drag?.node;
    setDrag(null);
    const folder = ev.over?.data.current?.folder as string | undefined;
    if (node && folder !== undefined && isValidMoveTarget(node.rel, folder) && folder !== node.rel)
      void moveEntry(node.rel, folder);
  };
  const onDragCancel = () => {
    clearHover();
    if (drag) setDir(drag.startDir);
    setDrag(null);
  };
  useEffect(() => clearHover, []);

  const bgEnabled = !!drag && isValidMoveTarget(drag.node.rel, dir);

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

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collide}
      measuring={{ droppable: { strategy: MeasuringStrategy.Always } }}
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDragEnd={onDragEnd}
      onDragCancel={onDragCancel}
    >
      <div
        ref={scroller}
        className="h-full overflow-y-auto px-6"
        data-testid="shown-view"
        data-view="library"
        data-dir={dir}
        onScroll={(ev) => setBand(Math.floor(ev.currentTarget.scrollTop / BAND_PX))}
      >
        <Background dir={dir} enabled={bgEnabled}>
          <header className="flex h-11 items-center gap-1">
            <nav className="flex min-w-0 flex-1 items-center gap-0.5" aria-label={t('library.title')}>
              {crumbs.map((c, i) => (
                <span key={c.rel} className="flex min-w-0 items-center gap-0.5">
                  {i > 0 && <IconChevronRight size={13} stroke={1.8} className="shrink-0 text-faint" />}
                  <Crumb
                    rel={c.rel}
                    label={c.label}
                    last={i === crumbs.length - 1}
                    dragRel={drag?.node.rel ?? null}
                    onGo={() => setDir(c.rel)}
                  />
                </span>
              ))}
            </nav>
            <button
              type="button"
              data-testid="library-new-note"
              onClick={() => void createNote(dir)}
              className="flex h-7 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-sunken hover:text-ink"
            >
              <IconFilePlus size={15} stroke={1.8} />
              {t('common.newNote')}
            </button>
            <button
              type="button"
              data-testid="library-new-folder"
              onClick={() => void createFolder(dir, t('common.untitled')).then((rel) => rel && setRenaming(rel))}
              className="flex h-7 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-sunken hover:text-ink"
            >
              <IconFolderPlus size={15} stroke={1.8} />
              {t('common.newFolder')}
            </button>
          </header>
          {level.length === 0 ? (
            <p className="mt-16 text-center text-[13px] text-muted" data-testid="library-empty">
              {t('library.empty')}
            </p>
          ) : (
            width > 0 && (
              <div className="relative mt-[14px]" style={{ height: gridHeight }} data-testid="library-grid">
                {rows.slice(first, last + 1).map((row, i) => {
                  const r = first + i;
                  return row.map((node, c) => (
                    <div
                      key={node.rel}
                      className="absolute"
                      style={{
                        top: r * rowStep,
                        left: c * (grid.columnWidth + grid.gap),
                        width: grid.columnWidth,
                        height: grid.rowHeight,
                        contain: 'layout style',
                      }}
                    >
                      <Card
                        node={node}
                        width={grid.columnWidth}
                        height={node.kind === 'folder' ? grid.rowHeight : grid.noteHeight}
                        dragRel={drag?.node.rel ?? null}
                        renaming={renaming === node.rel}
                        pinned={pinned.includes(node.rel)}
                        menuOpen={menu?.node.rel === node.rel}
                        actions={actions}
                      />
                    </div>
                  ));
                })}
              </div>
            )
          )}
        </Background>
      </div>
      <DragOverlay dropAnimation={null} modifiers={[besidePointer]}>
        {drag && (
          <div
            className="pointer-events-none flex h-[30px] max-w-[240px] items-center gap-1.5 rounded-md bg-menu px-2.5 text-[12.5px] text-ink shadow-lg ring-1 ring-line"
            style={{ transform: 'rotate(-2deg)', transformOrigin: 'top left', width: 'max-content' }}
            data-testid="library-drag-chip"
          >
            {drag.node.kind === 'folder' ? <IconFolder size={14} stroke={1.8} /> : <IconFile size={14} stroke={1.8} />}
            <span className={`truncate ${drag.node.kind === 'folder' ? 'font-semibold' : ''}`}>
              {displayName(drag.node)}
            </span>
          </div>
        )}
      </DragOverlay>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.node)} onClose={() => setMenu(null)} />}
      {moving && <MoveDialog entries={[moving]} onClose={() => setMoving(null)} />}
    </DndContext>
  );
}
