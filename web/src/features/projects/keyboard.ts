// The tasks view's keys, window-wide while it is the active pane: J/K and
// the arrows move a cursor through the columns (the list is one column), X
// advances the status, 1-4 and 0 set the priority, Space previews, Enter
// opens, C adds, Escape steps back.
import { useEffect } from 'react';
import { useProjectsStore } from '../../stores/projectsStore';
import { setPriority, setStatus } from './edits';
import { issueKey, nextStatus, PRIORITIES, type Issue, type IssueStatus } from './issues';
import { openIssue } from './openIssue';
import { useTasksStore } from './tasksStore';

export type Direction = 'up' | 'down' | 'left' | 'right';

/** The cursor after a move through `columns` (each a list of task keys). */
export function moveCursor(
  columns: readonly (readonly string[])[],
  cursor: string | null,
  dir: Direction,
  sideways: boolean,
): string | null {
  const first = columns.find((c) => c.length > 0)?.[0] ?? null;
  const col = cursor === null ? -1 : columns.findIndex((c) => c.includes(cursor));
  if (col < 0) return first;
  const at = columns[col].indexOf(cursor!);
  if (dir === 'up') return columns[col][Math.max(0, at - 1)];
  if (dir === 'down') return columns[col][Math.min(columns[col].length - 1, at + 1)];
  if (!sideways) return cursor;
  const step = dir === 'left' ? -1 : 1;
  for (let c = col + step; c >= 0 && c < columns.length; c += step) {
    if (columns[c].length) return columns[c][Math.min(at, columns[c].length - 1)];
  }
  return cursor;
}

const MOVES: Record<string, Direction> = {
  j: 'down',
  ArrowDown: 'down',
  k: 'up',
  ArrowUp: 'up',
  h: 'left',
  ArrowLeft: 'left',
  l: 'right',
  ArrowRight: 'right',
};

// A key meant for what has the focus, not for the view.
function focusTakesKeys(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el) return false;
  return el.isContentEditable || !!el.closest('input, textarea, select, [contenteditable="true"]');
}

// How the focus got where it is: a control reached with Tab keeps Enter and
// Space; one the pointer pressed (a switch, a status button) leaves them to
// the view.
let focusByKeyboard = false;
function trackFocusOrigin(): () => void {
  const pointer = () => (focusByKeyboard = false);
  const key = (ev: KeyboardEvent) => {
    if (ev.key === 'Tab') focusByKeyboard = true;
  };
  window.addEventListener('pointerdown', pointer, true);
  window.addEventListener('keydown', key, true);
  return () => {
    window.removeEventListener('pointerdown', pointer, true);
    window.removeEventListener('keydown', key, true);
  };
}

function focusOnControl(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!focusByKeyboard || !el || el === document.body) return false;
  return !!el.closest('button, a[href], [role="button"], [role="menuitem"], [role="tab"], [role="radio"]');
}

const dialogOpen = () => !!document.querySelector('[role="dialog"][aria-modal="true"], [role="menu"]');

export interface KeyContext {
  columns: readonly Issue[][];
  sideways: boolean;
  // The column a new task goes to from the keyboard.
  addColumn(cursor: Issue | null): IssueStatus | 'list';
}

export function useTaskKeys(active: boolean, context: KeyContext): void {
  useEffect(() => {
    if (!active) return;
    const untrack = trackFocusOrigin();
    const onKey = (ev: KeyboardEvent) => {
      if (ev.metaKey || ev.ctrlKey || ev.altKey || ev.isComposing || ev.defaultPrevented) return;
      if (focusTakesKeys() || dialogOpen()) return;
      const s = useTasksStore.getState();
      if (s.menu) return;
      const key = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
      const byKey = new Map(context.columns.flat().map((i) => [issueKey(i), i]));
      const cursor = s.cursor ? (byKey.get(s.cursor) ?? null) : null;
      const take = () => {
        ev.preventDefault();
        ev.stopPropagation();
      };
      if (MOVES[key] && !ev.shiftKey) {
        take();
        const keys = context.columns.map((c) => c.map(issueKey));
        s.setCursor(moveCursor(keys, cursor ? s.cursor : null, MOVES[key], context.sideways));
        return;
      }
      if (key === 'Escape') {
        if (s.panel) s.closePanel();
        else if (s.cursor) s.setCursor(null);
        else return;
        take();
        return;
      }
      if (key === 'c' && !ev.shiftKey) {
        if (!useProjectsStore.getState().selected) return;
        take();
        s.setAdding(context.addColumn(cursor));
        return;
      }
      if (!cursor) return;
      if ((key === 'Enter' || key === ' ') && focusOnControl()) return;
      if (key === 'x') {
        take();
        void setStatus(cursor, nextStatus(cursor.status));
      } else if (key === ' ') {
        take();
        if (s.panel?.key === issueKey(cursor)) s.closePanel();
        else s.openPanel(cursor);
      } else if (key === 'Enter') {
        take();
        openIssue(cursor);
      } else if (['1', '2', '3', '4'].includes(key)) {
        take();
        void setPriority(cursor, PRIORITIES[Number(key) - 1]);
      } else if (key === '0') {
        take();
        void setPriority(cursor, null);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      untrack();
      window.removeEventListener('keydown', onKey);
    };
  }, [active, context]);
}
