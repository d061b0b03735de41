import type { MouseEvent, ReactNode } from 'react';
import { startDragging, toggleMaximize } from '../ipc/shell';
import { isMac } from '../texts/keys';

// The window's top strip: pressing there moves the window, a double click
// toggles maximize. Controls inside it keep their own clicks, and so do menus,
// tooltips and dialogs opened from it: React hands their events up through
// the region although they are drawn elsewhere in the page.
export function DragRegion({ className, children }: { className?: string; children?: ReactNode }) {
  const interactive = (ev: MouseEvent) =>
    !(ev.target instanceof Element) ||
    !ev.currentTarget.contains(ev.target) ||
    ev.target.closest('button, a, input, textarea, select, [data-no-drag]') !== null;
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

// Room for the window buttons over the page's top-left corner: macOS's are
// of a fixed size; the desktop shell elsewhere tells the page the size of
// its own through --window-buttons-width and --window-buttons-height. In a
// plain browser there are none and the strips keep their small size.
export function topStripHeight(): string {
  return isMac() ? 'h-12' : 'h-[max(0.75rem,var(--window-buttons-height,0px))]';
}

export function windowButtonsPadding(): string {
  return isMac() ? 'pl-[84px]' : 'pl-[max(0.625rem,var(--window-buttons-width,0px))]';
}
