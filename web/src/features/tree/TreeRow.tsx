import { useDraggable, useDroppable } from '@dnd-kit/core';
import { IconLayoutKanban, type IconNode } from '@tabler/icons-react';
import { __iconNode as chevronNode } from '@tabler/icons-react/icons/IconChevronRight';
import { __iconNode as fileTextNode } from '@tabler/icons-react/icons/IconFileText';
import { __iconNode as folderNode } from '@tabler/icons-react/icons/IconFolder';
import { __iconNode as folderOpenNode } from '@tabler/icons-react/icons/IconFolderOpen';
import { memo, useCallback, useLayoutEffect, useRef, useState, type MutableRefObject } from 'react';
import type { TreeNode } from '../../ipc/types';
import { useT } from '../../texts';
import { Tooltip } from '../../components/Tooltip';
import { useNameField } from '../../components/useNameField';
import { flatIconNode } from '../../components/flatIcon';
import type { Touch } from '../agents/activity';
import { ReviewDot } from '../agents/ReviewDot';
import { TouchMark } from '../agents/TouchBadge';
import { displayName, parentOf } from '../../models/tree/treeModel';
import './tree.css';

export const ROW_HEIGHT = 30;

// The icons' paths, each drawn as one (tree.css sets their strokes).
const pathOf = (node: IconNode) => String(flatIconNode(node)[0][1].d);
const CHEVRON = pathOf(chevronNode);
const FOLDER = pathOf(folderNode);
const FOLDER_OPEN = pathOf(folderOpenNode);
const NOTE = pathOf(fileTextNode);

// A note's icon sits where a folder's follows its chevron: the chevron's
// 12 px less its -4 px margin, and the gap after it.
const NOTE_INDENT = 12 - 4 + 6;

export interface RowProps {
  node: TreeNode;
  depth: number;
  expanded: boolean;
  current: boolean;
  selected: boolean;
  focused: boolean;
  renaming: boolean;
  dragging: boolean;
  dropTarget: boolean;
  animate: boolean;
  project: boolean;
  /** Who changed the note since it was last looked at ('' for a folder holding one), or null. */
  review: string | null;
  touch: Touch | undefined;
  /** The row can be dragged and dropped on: false in the tree's first frame. */
  live: boolean;
  onClick(node: TreeNode, ev: React.MouseEvent): void;
  onContextMenu(node: TreeNode, ev: React.MouseEvent): void;
  onKeyDown(node: TreeNode, ev: React.KeyboardEvent): void;
  onFocus(node: TreeNode): void;
  onRename(node: TreeNode, name: string | null): void;
  onShowTasks(node: TreeNode): void;
}

// The folder a drop on this row moves into: the folder itself, or the
// note's own folder.
export function rowTargetFolder(node: TreeNode): string {
  return node.kind === 'folder' ? node.rel : parentOf(node.rel);
}

function RenameField({ initial, onDone }: { initial: string; onDone(name: string | null): void }) {
  const [text, setText] = useState(initial);
  const field = useNameField(onDone);
  return (
    <input
      ref={field.ref}
      data-testid="rename-field"
      aria-label={initial}
      value={text}
      onChange={(ev) => setText(ev.target.value)}
      onClick={(ev) => ev.stopPropagation()}
      onDoubleClick={(ev) => ev.stopPropagation()}
      onMouseDown={(ev) => ev.stopPropagation()}
      onPointerDown={(ev) => ev.stopPropagation()}
      onKeyDown={(ev) => field.onKeyDown(ev, text)}
      onBlur={() => field.finish(text)}
      className="-ml-1 h-[22px] min-w-0 flex-1 rounded-[5px] border border-accent bg-bg px-1 text-[13px] text-ink shadow-[0_0_0_3px_color-mix(in_srgb,var(--accent)_18%,transparent)] outline-none"
    />
  );
}

interface RowDnd {
  setNodeRef(el: HTMLElement | null): void;
  onPointerDown?(ev: React.PointerEvent): void;
}

// The row's drag and drop hooks, mounted apart from the row: a screenful of
// rows first paints without them, and they come in the frame after.
function RowDrag(p: {
  node: TreeNode;
  disabled: boolean;
  row: MutableRefObject<HTMLElement | null>;
  into: MutableRefObject<RowDnd | null>;
}) {
  const { node, row, into } = p;
  const drag = useDraggable({ id: node.rel, disabled: p.disabled, data: { rel: node.rel } });
  const drop = useDroppable({ id: `row:${node.rel}`, data: { folder: rowTargetFolder(node) } });
  const { setNodeRef: setDrag } = drag;
  const { setNodeRef: setDrop } = drop;
  const onPointerDown = drag.listeners?.onPointerDown as RowDnd['onPointerDown'];
  useLayoutEffect(() => {
    const setNodeRef = (el: HTMLElement | null) => {
      setDrag(el);
      setDrop(el);
    };
    into.current = { setNodeRef, onPointerDown };
    // Mounted with its row, the row's element comes after this, through
    // the row's ref.
    setNodeRef(row.current);
  }, [into, row, setDrag, setDrop, onPointerDown]);
  useLayoutEffect(
    () => () => {
      into.current = null;
    },
    [into],
  );
  return null;
}

export const TreeRow = memo(function TreeRow(p: RowProps) {
  const t = useT();
  const { node } = p;
  const row = useRef<HTMLDivElement | null>(null);
  const dnd = useRef<RowDnd | null>(null);
  const setRef = useCallback((el: HTMLDivElement | null) => {
    row.current = el;
    dnd.current?.setNodeRef(el);
  }, []);
  const name = displayName(node);
  const folder = node.kind === 'folder';
  const icon = folder ? (p.expanded ? FOLDER_OPEN : FOLDER) : NOTE;

  const tone = p.selected
    ? 'bg-invert text-invert-ink'
    : p.current
      ? 'bg-active text-ink'
      : p.dropTarget
        ? 'bg-[color-mix(in_srgb,var(--accent)_16%,transparent)] text-ink ring-1 ring-inset ring-[color-mix(in_srgb,var(--accent)_45%,transparent)]'
        : 'text-ink hover:bg-hover';

  return (
    <div
      ref={setRef}
      role="treeitem"
      aria-level={p.depth + 1}
      aria-expanded={folder ? p.expanded : undefined}
      aria-selected={p.selected || p.current}
      aria-current={p.current ? 'page' : undefined}
      data-rel={node.rel}
      data-kind={node.kind}
      tabIndex={p.focused ? 0 : -1}
      className={`group relative mx-1.5 flex items-center gap-1.5 rounded-md pr-1.5 text-[13px] outline-none focus-visible:ring-2 focus-visible:ring-ink/60 ${tone} ${p.dragging ? 'opacity-40' : ''} ${p.animate ? 'row-open' : ''}`}
      style={{ height: ROW_HEIGHT, paddingLeft: 8 + 15 * p.depth + (folder ? 0 : NOTE_INDENT) }}
      onClick={(ev) => p.onClick(node, ev)}
      onContextMenu={(ev) => p.onContextMenu(node, ev)}
      onKeyDown={(ev) => p.onKeyDown(node, ev)}
      onFocus={(ev) => {
        if (ev.target === ev.currentTarget) p.onFocus(node);
      }}
      onPointerDown={(ev) => dnd.current?.onPointerDown?.(ev)}
    >
      {p.live && <RowDrag node={node} disabled={p.renaming} row={row} into={dnd} />}
      {folder && (
        <svg
          viewBox="0 0 24 24"
          aria-hidden
          className={`tree-icon tree-icon-chevron -ml-1 transition-transform duration-150 ${p.expanded ? 'rotate-90' : ''} ${p.selected ? 'opacity-70' : 'text-faint'}`}
        >
          <path d={CHEVRON} />
        </svg>
      )}
      <svg
        viewBox="0 0 24 24"
        aria-hidden
        className={`tree-icon tree-icon-entry ${p.selected ? 'opacity-80' : folder ? 'text-muted' : 'text-faint'}`}
      >
        <path d={icon} />
      </svg>
      {p.renaming ? (
        <RenameField initial={name} onDone={(n) => p.onRename(node, n)} />
      ) : (
        <span className={`min-w-0 flex-1 truncate ${folder ? 'font-medium' : ''}`} title={name}>
          {name}
        </span>
      )}
      {!p.renaming && p.review !== null && <ReviewDot who={p.review} folder={folder} />}
      {!folder && !p.renaming && p.touch && <TouchMark touch={p.touch} />}
      {p.project && !p.renaming && (
        <Tooltip label={t('projects.showTasks')}>
          <button
            type="button"
            tabIndex={-1}
            data-no-drag=""
            className={`flex size-5 shrink-0 items-center justify-center rounded ${p.selected ? 'hover:bg-white/15' : 'text-faint hover:bg-hover hover:text-ink'}`}
            onPointerDown={(ev) => ev.stopPropagation()}
            onClick={(ev) => {
              ev.stopPropagation();
              p.onShowTasks(node);
            }}
          >
            <IconLayoutKanban size={13} stroke={1.8} />
          </button>
        </Tooltip>
      )}
    </div>
  );
});
