// The note tree of the sidebar: selection, keys, menus, renames and
// dragging of its entries. Only the rows in view are rendered.
import { DndContext, DragOverlay } from '@dnd-kit/core';
import { useCallback, useEffect, useEffectEvent, useMemo, useRef, useState } from 'react';
import { ContextMenu, type MenuState } from '../../components/ContextMenu';
import type { TreeNode } from '../../ipc/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { deleteEntries, openNote, renameEntry } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { isMac } from '../../texts/keys';
import { MoveDialog } from './MoveDialog';
import { TreeDragChip } from './TreeDragChip';
import { TreeDropArea } from './TreeDropArea';
import { entryMenu } from './treeMenu';
import { TreeRows, type RowHandlers } from './TreeRows';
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
import { useTreeDrag } from './useTreeDrag';
import { useTreeViewport } from './useTreeViewport';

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
  // The entries' rels in row order, made when a click or key asks for them
  // rather than for every new row list of a large vault.
  const entries = useMemo(() => {
    let rels: string[] | null = null;
    return () => (rels ??= rows.filter((r) => r.kind === 'entry').map((r) => r.node.rel));
  }, [rows]);
  const current = view?.type === 'note' && view.note.kind === 'vault' ? view.note.rel : null;

  const [sel, setSel] = useState<Selection>(noSelection);
  const [focused, setFocused] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [moving, setMoving] = useState<string[] | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const { scroller, ensureVisible, onScroll, first, last, painted } = useTreeViewport(rows);
  const domFocus = useRef<string | null>(null);
  const drag = useTreeDrag({ tree, sel, setSel, closeMenu: () => setMenu(null) });

  // Selected rels that no longer exist leave the selection.
  useEffect(() => {
    setSel((s) => pruneSelection(s, (rel) => findNode(tree, rel) !== null));
  }, [tree]);

  // The current note's row comes into view (nearest edge) when it becomes
  // current, not on every new row list.
  const showCurrent = useEffectEvent(() => {
    if (current) ensureVisible(current);
  });
  useEffect(() => showCurrent(), [current]);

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
    if (ev.shiftKey) setSel((s) => rangeClick(s, node.rel, entries(), current));
    else if (modKey(ev)) setSel((s) => toggleClick(s, node.rel, current));
    else {
      setSel(plainClick(node.rel));
      activate(node);
    }
  };

  const onKeyDown = (node: TreeNode, ev: React.KeyboardEvent) => {
    const entryRels = entries();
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
  const handlers = useMemo<RowHandlers>(
    () => ({
      onClick: (n: TreeNode, ev: React.MouseEvent) => live.current.onClick(n, ev),
      onContextMenu: (n: TreeNode, ev: React.MouseEvent) => live.current.onContextMenu(n, ev),
      onKeyDown: (n: TreeNode, ev: React.KeyboardEvent) => live.current.onKeyDown(n, ev),
      onFocus: (n: TreeNode) => setFocused(n.rel),
      onShowTasks: (n: TreeNode) => useProjectsStore.getState().open(n.rel),
    }),
    [],
  );

  // ---- the rows in view

  const isEntry = (rel: string) => rows.some((r) => r.kind === 'entry' && r.node.rel === rel);
  const tabStop =
    focused && isEntry(focused)
      ? focused
      : current && isEntry(current)
        ? current
        : rows.find((r) => r.kind === 'entry')?.node.rel;

  return (
    <DndContext {...drag.context}>
      <TreeDropArea
        scroller={scroller}
        className={`min-h-0 flex-1 overflow-y-auto overflow-x-hidden pb-3 transition-colors ${drag.overRoot ? 'bg-[color-mix(in_srgb,var(--accent)_7%,transparent)]' : ''}`}
        onScroll={onScroll}
        onClick={() => setSel(noSelection)}
      >
        {rows.length === 0 ? (
          <p className="px-4 py-3 text-[12.5px] leading-5 text-muted">{t('tree.empty')}</p>
        ) : (
          <TreeRows
            rows={rows}
            first={first}
            last={last}
            expanded={expanded}
            current={current}
            sel={sel}
            tabStop={tabStop}
            renaming={renaming}
            opening={opening}
            projectRels={projectRels}
            isDragged={drag.isDragged}
            dropTarget={drag.overRow}
            handlers={handlers}
            onRename={onRename}
            live={painted}
          />
        )}
      </TreeDropArea>
      <DragOverlay {...drag.overlay}>
        {drag.firstDragged && drag.dragged && <TreeDragChip first={drag.firstDragged} count={drag.dragged.length} />}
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
