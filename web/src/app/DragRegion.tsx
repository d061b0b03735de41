import type { MouseEvent, ReactNode } from 'react';
import { startDragging, toggleMaximize } from '../ipc/shell';

// The window's top strip: pressing there moves the window, a double click
// toggles maximize. Controls inside it keep their own clicks.
export function DragRegion({ className, children }: { className?: string; children?: ReactNode }) {
  const interactive = (ev: MouseEvent) =>
    ev.target instanceof Element && ev.target.closest('button, a, input, textarea, select, [data-no-drag]') !== null;
  return (
    <div
      data-drag-region=""
      className={className}
      onMouseDown={(ev) => {
        if (ev.button !== 0 || ev.detail > 1 || interactive(ev)) return;
        startDragging().catch(() => {});
      }}
      onDoubleClick={(ev) => {
        if (interactive(ev)) return;
        toggleMaximize().catch(() => {});
      }}
    >
      {children}
    </div>
  );
}
