import { IconLayoutSidebarLeftCollapse, IconLayoutSidebarLeftExpand } from '@tabler/icons-react';
import { motion } from 'motion/react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Tooltip } from '../components/Tooltip';
import { SPRING_PANEL } from '../components/motion';
import { clampSidebar, DEFAULT_SIDEBAR, useUiStore } from '../stores/uiStore';
import { useT } from '../texts';

function useWindowWidth(): number {
  const [w, setW] = useState(() => window.innerWidth);
  useEffect(() => {
    const on = () => setW(window.innerWidth);
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return w;
}

// The sidebar's column: its width follows the stored one clamped to the
// window, animates to nothing when hidden, and is set by dragging, the
// arrow keys or a double click on its right edge.
export function SidebarColumn({ children }: { children: ReactNode }) {
  const t = useT();
  const hidden = useUiStore((s) => s.sidebarHidden);
  const stored = useUiStore((s) => s.sidebarWidth);
  const focusMode = useUiStore((s) => s.focusMode);
  const windowWidth = useWindowWidth();
  const [dragging, setDragging] = useState(false);
  const [live, setLive] = useState<number | null>(null);
  const start = useRef({ x: 0, w: 0 });
  const width = clampSidebar(live ?? stored, windowWidth);
  const shown = hidden ? 0 : width;
  const transition = dragging ? { duration: 0 } : SPRING_PANEL;

  const set = (w: number, save: boolean) => useUiStore.getState().setSidebarWidth(clampSidebar(w, windowWidth), save);

  const onPointerDown = (ev: React.PointerEvent<HTMLDivElement>) => {
    if (ev.button !== 0) return;
    ev.preventDefault();
    ev.currentTarget.setPointerCapture(ev.pointerId);
    start.current = { x: ev.clientX, w: width };
    setDragging(true);
    document.documentElement.classList.add('resizing-sidebar');
  };
  const onPointerMove = (ev: React.PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    setLive(clampSidebar(start.current.w + ev.clientX - start.current.x, windowWidth));
  };
  const finish = () => {
    if (!dragging) return;
    setDragging(false);
    document.documentElement.classList.remove('resizing-sidebar');
    if (live !== null) set(live, true);
    setLive(null);
  };

  return (
    <>
      <motion.aside
        className="wavy-right relative h-full shrink-0 overflow-hidden border-r border-line bg-panel"
        initial={false}
        animate={{ width: shown }}
        transition={transition}
        aria-hidden={hidden}
        inert={hidden}
        style={{ borderRightWidth: hidden ? 0 : 1 }}
      >
        <div className="h-full" style={{ width }}>
          {children}
        </div>
        {!hidden && (
          <div
            role="separator"
            aria-orientation="vertical"
            aria-label={t('sidebar.resize')}
            aria-valuenow={width}
            aria-valuemin={200}
            aria-valuemax={480}
            tabIndex={0}
            data-testid="sidebar-resize"
            className="group absolute top-0 right-0 z-10 h-full w-2 cursor-col-resize outline-none"
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={finish}
            onPointerCancel={finish}
            onLostPointerCapture={finish}
            onDoubleClick={() => set(DEFAULT_SIDEBAR, true)}
            onKeyDown={(ev) => {
              if (ev.key === 'ArrowLeft') set(width - 16, true);
              else if (ev.key === 'ArrowRight') set(width + 16, true);
              else return;
              ev.preventDefault();
            }}
          >
            <div
              className={`ml-auto h-full w-[2px] transition-colors ${dragging ? 'bg-accent' : 'group-hover:bg-line group-focus-visible:bg-accent'}`}
            />
          </div>
        )}
      </motion.aside>
      {!focusMode && (
        <motion.div
          className="absolute top-1/2 z-20 -translate-y-1/2"
          initial={false}
          animate={{ left: hidden ? 6 : width - 11 }}
          transition={transition}
        >
          <Tooltip label={t('editor.toggleSidebar')} side="right">
            <button
              type="button"
              data-testid="sidebar-toggle"
              className="press flex size-[22px] items-center justify-center rounded-full border border-line bg-bg text-muted shadow-sm transition-colors duration-150 hover:text-ink hover:border-ink/25"
              onClick={() => useUiStore.getState().toggleSidebar()}
            >
              {hidden ? (
                <IconLayoutSidebarLeftExpand size={13} stroke={1.8} />
              ) : (
                <IconLayoutSidebarLeftCollapse size={13} stroke={1.8} />
              )}
            </button>
          </Tooltip>
        </motion.div>
      )}
    </>
  );
}
