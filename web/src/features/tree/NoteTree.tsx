// The note tree of the sidebar. Only the rows in view are rendered, so a
// vault of ten thousand notes scrolls like one of ten.
import {
  DndContext,
  DragOverlay,
  MeasuringStrategy,
  PointerSensor,
  pointerWithin,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
  type Modifier,
} from '@dnd-kit/core';
import { IconFileText, IconFolder } from '@tabler/icons-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { ContextMenu, type MenuState } from '../../components/ContextMenu';
import type { TreeNode } from '../../ipc/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { deleteEntries, moveEntries, moveEntry, openNote, renameEntry } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { isMac } from '../../texts/keys';
import { isUnder } from '../../models/tabs/refs';
import { MoveDialog } from './MoveDialog';
import { entryMenu } from './treeMenu';
import { ROW_HEIGHT, TreeRow } from './TreeRow';
import { displayName, findNode, normaliseEntries, parentOf, visibleRows } from '../../models/tree/treeModel';
import {
  extendTo,
  noSelection,
  plainClick,
  pruneSelection,
  rangeClick,
  toggleClick,
  type Selection,
} from '../../models/tree/selection';

const OVERSCAN = 10;

// A row under the pointer wins over the tree area around the rows.
const rowsFirst: CollisionDetection = (args) => {
  const hits = pointerWithin(args);
  const rows = hits.filter((h) => String(h.id).startsWith('row:'));
  return rows.length > 0 ? rows.slice(0, 1) : hits.filter((h) => h.id === 'root');
};

// The chip sits just below and right of the pointer, so the row under it
// stays in sight.
const besidePointer: Modifier = ({ activatorEvent, draggingNodeRect, transform }) => {
  if (!draggingNodeRect || !(activatorEvent instanceof PointerEvent || activatorEvent instanceof MouseEvent))
    return transform;
  return {
    ...transform,
    x: transform.x + activatorEvent.clientX - draggingNodeRect.left + 12,
    y: transform.y + activatorEvent.clientY - draggingNodeRect.top + 10,
  };
};

// The tree area: a drop there means the notes folder. It sits inside the
// drag context, as droppables must.
function DropArea(props: {
  scroller: React.MutableRefObject<HTMLDivElement | null>;
  className: string;
  onScroll(ev: React.UIEvent<HTMLDivElement>): void;
  onClick(): void;
  children: React.ReactNode;
}) {
  const drop = useDroppable({ id: 'root', data: { folder: '' } });
  return (
    <div
      ref={(el) => {
        props.scroller.current = el;
        drop.setNodeRef(el);
      }}
      className={props.className}
      onScroll={props.onScroll}
      onClick={props.onClick}
      data-testid="note-tree"
    >
      {props.children}
    </div>
  );
}

const modKey = (ev: { metaKey: boolean; ctrlKey: boolean }) => (isMac() ? ev.metaKey : ev.ctrlKey);

export function NoteTree() {
  const t = useT();
  const tree = useVaultStore((s) => s.tree);
  const expanded = useVaultStore((s) => s.expanded);
  const treeSort = useVaultStore((s) => s.treeSort);
  const view = useVaultStore((s) => s.view);
  const projects = useProjectsStore((s) => s.projects);
  const projectRels = useMemo(() => new Set(projects.map((p) => p.rel)), [projects]);

  const rows = useMemo(() => visibleRows(tree, expanded, treeSort), [tree, expanded, treeSort]);
  const entryRels = useMemo(() => rows.filter((r) => r.kind === 'entry').map((r) => r.node.rel), [rows]);
  const current = view?.type === 'note' && view.note.kind === 'vault' ? view.note.rel : null;

  const [sel, setSel] = useState<Selection>(noSelection);
  const [focused, setFocused] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [moving, setMoving] = useState<string[] | null>(null);
  const [dragged, setDragged] = useState<string[] | null>(null);
  const [over, setOver] = useState<{ id: string; folder: string } | null>(null);
  const [opening, setOpening] = useState<string | null>(null);

  const scroller = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);
  const domFocus = useRef<string | null>(null);

  // Selected rels that no longer exist leave the selection.
  useEffect(() => {
    setSel((s) => pruneSelection(s, (rel) => findNode(tree, rel) !== null));
  }, [tree]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    setHeight(el.clientHeight);
    const observer = new ResizeObserver(() => setHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const ensureVisible = useCallback(
    (rel: string) => {
      const el = scroller.current;
      const at = rows.findIndex((r) => r.kind === 'entry' && r.node.rel === rel);
      if (!el || at < 0) return;
      const top = at * ROW_HEIGHT;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
      setScrollTop(el.scrollTop);
    },
    [rows],
  );

  // The current note's row comes into view (nearest edge) when it becomes
  // current.
  useEffect(() => {
    if (current) ensureVisible(current);
    // Only when the note changes, not on every new row list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [current]);

  // Keyboard moves put the DOM focus on the row once it is rendered.
  useEffect(() => {
    const rel = domFocus.current;
    if (!rel) return;
    const el = scroller.current?.querySelector<HTMLElement>(`[data-rel="${CSS.escape(rel)}"]`);
    if (el) {
      domFocus.current = null;
      el.focus({ preventScroll: true });
    }
  });

  const focusRow = (rel: string) => {
    setFocused(rel);
    domFocus.current = rel;
    ensureVisible(rel);
  };

  const toggleFolder = (node: TreeNode) => {
    const opening = !expanded.has(node.rel);
    useVaultStore.getState().toggleExpanded(node.rel);
    if (opening) {
      setOpening(node.rel);
      window.setTimeout(() => setOpening((o) => (o === node.rel ? null : o)), 260);
    }
  };

  const activate = (node: TreeNode) => {
    if (node.kind === 'folder') toggleFolder(node);
    else openNote({ kind: 'vault', rel: node.rel });
  };

  const trash = (rels: string[]) => {
    setSel(noSelection);
    void deleteEntries(rels);
  };

  const onClick = (node: TreeNode, ev: React.MouseEvent) => {
    ev.stopPropagation();
    setFocused(node.rel);
    if (ev.shiftKey) setSel((s) => rangeClick(s, node.rel, entryRels, current));
    else if (modKey(ev)) setSel((s) => toggleClick(s, node.rel, current));
    else {
      setSel(plainClick(node.rel));
      activate(node);
    }
  };

  const onKeyDown = (node: TreeNode, ev: React.KeyboardEvent) => {
    const at = entryRels.indexOf(node.rel);
    const move = (to: number, extend = false) => {
      const rel = entryRels[Math.max(0, Math.min(entryRels.length - 1, to))];
      if (!rel) return;
      if (extend) setSel((s) => extendTo(s, node.rel, rel));
      focusRow(rel);
    };
    const open = node.kind === 'folder' && expanded.has(node.rel);
    const deleteKey = isMac()
      ? ev.key === 'Backspace' && ev.metaKey
      : (ev.key === 'Backspace' && ev.ctrlKey) || ev.key === 'Delete';
    let handled = true;
    if (ev.key === 'ArrowDown') move(at + 1, ev.shiftKey);
    else if (ev.key === 'ArrowUp') move(at - 1, ev.shiftKey);
    else if (ev.key === 'Home') move(0);
    else if (ev.key === 'End') move(entryRels.length - 1);
    else if (ev.key === 'ArrowRight') {
      if (node.kind === 'folder' && !open) toggleFolder(node);
      else if (open) move(at + 1);
    } else if (ev.key === 'ArrowLeft') {
      if (open) toggleFolder(node);
      else if (parentOf(node.rel) !== '') focusRow(parentOf(node.rel));
    } else if (ev.key === 'Enter' || ev.key === ' ') activate(node);
    else if (ev.key === 'F2') setRenaming(node.rel);
    else if (ev.key === 'Escape' && sel.selected.size > 0) setSel(noSelection);
    else if (deleteKey) trash(sel.selected.size > 0 ? [...sel.selected] : [node.rel]);
    else handled = false;
    if (handled) {
      ev.preventDefault();
      ev.stopPropagation();
    }
  };

  const onContextMenu = (node: TreeNode, ev: React.MouseEvent) => {
    ev.preventDefault();
    ev.stopPropagation();
    const many = sel.selected.size > 1 && sel.selected.has(node.rel);
    if (!sel.selected.has(node.rel)) setSel({ selected: new Set(), anchor: sel.anchor });
    const selection = normaliseEntries([...sel.selected]);
    setMenu({
      x: ev.clientX,
      y: ev.clientY,
      items: entryMenu({
        t,
        node,
        many: many ? selection.length : 0,
        pinned: useVaultStore.getState().pinned.includes(node.rel),
        project: projectRels.has(node.rel),
        onMoveMany: () => setMoving(selection),
        onTrashMany: () => trash(selection),
        onRename: () => setRenaming(node.rel),
        onTrash: () => trash([node.rel]),
        onNewFolder: (rel) => rel && setRenaming(rel),
      }),
    });
  };

  const onRename = useCallback((node: TreeNode, name: string | null) => {
    setRenaming(null);
    domFocus.current = node.rel;
    const text = name?.trim() ?? '';
    if (text === '' || text === displayName(node)) return;
    void renameEntry(node.rel, text).then((rel) => {
      if (rel) {
        setFocused(rel);
        domFocus.current = rel;
      }
    });
  }, []);

  // Rows get handlers that never change, so a scroll re-renders only the
  // rows that come into view.
  const live = useRef({ onClick, onContextMenu, onKeyDown });
  live.current = { onClick, onContextMenu, onKeyDown };
  const handlers = useMemo(
    () => ({
      onClick: (n: TreeNode, ev: React.MouseEvent) => live.current.onClick(n, ev),
      onContextMenu: (n: TreeNode, ev: React.MouseEvent) => live.current.onContextMenu(n, ev),
      onKeyDown: (n: TreeNode, ev: React.KeyboardEvent) => live.current.onKeyDown(n, ev),
      onFocus: (n: TreeNode) => setFocused(n.rel),
      onShowTasks: (n: TreeNode) => useProjectsStore.getState().open(n.rel),
    }),
    [],
  );

  // ---- dragging

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));

  const accepts = (target: { id: string; folder: string } | null, entries: string[] | null): boolean => {
    if (!target || !entries) return false;
    if (target.id === 'root') return entries.some((e) => parentOf(e) !== '');
    return !entries.some((e) => isUnder(target.folder, e));
  };

  const onDragStart = (ev: DragStartEvent) => {
    const rel = String(ev.active.id);
    setMenu(null);
    setDragged(sel.selected.has(rel) ? normaliseEntries([...sel.selected]) : [rel]);
  };
  const onDragOver = (ev: DragOverEvent) => {
    const folder = ev.over?.data.current?.folder;
    setOver(ev.over && typeof folder === 'string' ? { id: String(ev.over.id), folder } : null);
  };
  const endDrag = () => {
    setDragged(null);
    setOver(null);
  };
  const onDragEnd = (ev: DragEndEvent) => {
    const folder = ev.over?.data.current?.folder;
    const target = ev.over && typeof folder === 'string' ? { id: String(ev.over.id), folder } : null;
    const entries = dragged;
    endDrag();
    if (!target || !entries || !accepts(target, entries)) return;
    if (entries.length > 1) {
      setSel(noSelection);
      void moveEntries(entries, target.folder);
    } else void moveEntry(entries[0], target.folder);
  };

  const overRow = over && over.id.startsWith('row:') && accepts(over, dragged) ? over.id.slice(4) : null;
  const draggedSet = useMemo(() => new Set(dragged ?? []), [dragged]);
  const isDragged = (rel: string) => dragged !== null && [...draggedSet].some((d) => isUnder(rel, d));

  // ---- the rows in view

  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((scrollTop + height) / ROW_HEIGHT) + OVERSCAN);
  const tabStop =
    focused && entryRels.includes(focused) ? focused : current && entryRels.includes(current) ? current : entryRels[0];

  const firstDragged = dragged ? findNode(tree, dragged[0]) : null;

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={rowsFirst}
      measuring={{ droppable: { strategy: MeasuringStrategy.WhileDragging } }}
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDragEnd={onDragEnd}
      onDragCancel={endDrag}
    >
      <DropArea
        scroller={scroller}
        className={`min-h-0 flex-1 overflow-y-auto overflow-x-hidden pb-3 transition-colors ${over?.id === 'root' && accepts(over, dragged) ? 'bg-[color-mix(in_srgb,var(--accent)_7%,transparent)]' : ''}`}
        onScroll={(ev) => setScrollTop(ev.currentTarget.scrollTop)}
        onClick={() => setSel(noSelection)}
      >
        {rows.length === 0 ? (
          <p className="px-4 py-3 text-[12.5px] leading-5 text-muted">{t('tree.empty')}</p>
        ) : (
          <div
            role="tree"
            aria-label={t('tree.aria')}
            aria-multiselectable="true"
            style={{ height: rows.length * ROW_HEIGHT }}
          >
            <div style={{ height: first * ROW_HEIGHT }} aria-hidden />
            {rows.slice(first, last).map((row) =>
              row.kind === 'empty' ? (
                <div
                  key={`empty:${row.node.rel}`}
                  className={`flex items-center text-[12.5px] text-faint italic ${opening && isUnder(row.node.rel, opening) ? 'row-open' : ''}`}
                  style={{ height: ROW_HEIGHT, paddingLeft: 8 + 15 * row.depth + 32 }}
                >
                  {t('common.empty')}
                </div>
              ) : (
                <TreeRow
                  key={row.node.rel}
                  node={row.node}
                  depth={row.depth}
                  expanded={expanded.has(row.node.rel)}
                  current={row.node.rel === current}
                  selected={sel.selected.has(row.node.rel)}
                  focused={row.node.rel === tabStop}
                  renaming={row.node.rel === renaming}
                  dragging={isDragged(row.node.rel)}
                  dropTarget={row.node.rel === overRow}
                  animate={opening !== null && row.node.rel !== opening && isUnder(row.node.rel, opening)}
                  project={row.node.kind === 'folder' && projectRels.has(row.node.rel)}
                  onClick={handlers.onClick}
                  onContextMenu={handlers.onContextMenu}
                  onKeyDown={handlers.onKeyDown}
                  onFocus={handlers.onFocus}
                  onRename={onRename}
                  onShowTasks={handlers.onShowTasks}
                />
              ),
            )}
          </div>
        )}
      </DropArea>
      <DragOverlay dropAnimation={null} modifiers={[besidePointer]}>
        {firstDragged && dragged && (
          <div
            data-testid="drag-chip"
            className="flex h-[30px] w-[208px] items-center gap-2 rounded-lg border border-line bg-menu px-2.5 text-[13px] text-ink shadow-[0_10px_28px_-6px_rgb(0_0_0/0.3)]"
          >
            {firstDragged.kind === 'folder' ? (
              <IconFolder size={16} stroke={1.6} className="shrink-0 text-muted" />
            ) : (
              <IconFileText size={16} stroke={1.6} className="shrink-0 text-faint" />
            )}
            <span className="min-w-0 flex-1 truncate">{displayName(firstDragged)}</span>
            {dragged.length > 1 && (
              <span className="shrink-0 rounded-full bg-invert px-1.5 text-[11px] leading-[18px] font-medium text-invert-ink">
                {t('tree.selectedCount', { count: dragged.length })}
              </span>
            )}
          </div>
        )}
      </DragOverlay>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} />}
      {moving && (
        <MoveDialog
          entries={moving}
          onClose={() => {
            setMoving(null);
            setSel(noSelection);
          }}
        />
      )}
    </DndContext>
  );
}
