// The main area: every open tab keeps its view mounted; the shown ones are
// visible (side by side in a split, with resize handles between them), the
// others hidden and inert.
import { useLayoutEffect, useRef, useState } from 'react';
import type { TabRef } from '../ipc/types';
import { movedFrom, useTabStore } from '../stores/tabStore';
import { useVaultStore } from '../stores/vaultStore';
import { LinkGraphView } from '../features/graph/LinkGraphView';
import { LibraryView } from '../features/library/LibraryView';
import { NotePane } from '../features/note/NotePane';
import { TasksView } from '../features/projects/TasksView';
import { PaneHeader } from '../features/tabs/PaneHeader';
import { clampSizes, resizePair } from '../features/tabs/paneSizes';
import { isNote, sameTab, tabKey, tabToView, viewToTab } from '../models/tabs/refs';

function TabView({ tab, active }: { tab: TabRef; active: boolean }) {
  if (isNote(tab)) return <NotePane note={tab} active={active} />;
  if (tab.kind === 'graph') return <LinkGraphView active={active} />;
  if (tab.kind === 'library') return <LibraryView active={active} />;
  return <TasksView active={active} />;
}

// A React key per open tab that survives a rename or move of its note, so
// the note's pane (and its unsaved text) stays mounted.
function useStableKeys(tabs: TabRef[]): (tab: TabRef) => string {
  const ids = useRef(new Map<string, string>());
  const counter = useRef(0);
  const next = new Map<string, string>();
  for (const tab of tabs) {
    const key = tabKey(tab);
    let id = ids.current.get(key);
    const seen = new Set<string>();
    for (let k = movedFrom(key); !id && k && !seen.has(k); k = movedFrom(k)) {
      seen.add(k);
      const old = ids.current.get(k);
      if (old && ![...next.values()].includes(old)) id = old;
    }
    next.set(key, id ?? `tab-${++counter.current}`);
  }
  ids.current = next;
  return (tab) => next.get(tabKey(tab))!;
}

// Only a split uses the width. Measured at once only then: a pane that just
// opened would otherwise be laid out an extra time before its first frame,
// and the observer's first report comes soon enough for a split made later.
function useWidth(ref: React.RefObject<HTMLElement | null>, needed: boolean): number {
  const [width, setWidth] = useState(0);
  const neededAtMount = useRef(needed);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (neededAtMount.current) setWidth(el.getBoundingClientRect().width);
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width));
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

const KEY_STEP_PX = 16;

function ResizeHandle({ index, areaWidth, size }: { index: number; areaWidth: number; size: number }) {
  const resize = (dPx: number, start: number[]) => {
    if (areaWidth <= 0) return;
    useTabStore.getState().setSplitSizes(resizePair(start, index - 1, dPx / areaWidth, areaWidth));
  };
  const onPointerDown = (ev: React.PointerEvent<HTMLDivElement>) => {
    if (ev.button !== 0) return;
    ev.preventDefault();
    ev.stopPropagation();
    const start = useTabStore.getState().split?.sizes ?? [];
    const x0 = ev.clientX;
    const el = ev.currentTarget;
    el.setPointerCapture(ev.pointerId);
    document.body.classList.add('resizing-panes');
    const move = (e: PointerEvent) => resize(e.clientX - x0, start);
    const up = () => {
      el.removeEventListener('pointermove', move);
      el.removeEventListener('pointerup', up);
      el.removeEventListener('pointercancel', up);
      document.body.classList.remove('resizing-panes');
    };
    el.addEventListener('pointermove', move);
    el.addEventListener('pointerup', up);
    el.addEventListener('pointercancel', up);
  };
  const onKeyDown = (ev: React.KeyboardEvent) => {
    const d = ev.key === 'ArrowLeft' ? -KEY_STEP_PX : ev.key === 'ArrowRight' ? KEY_STEP_PX : 0;
    if (!d) return;
    ev.preventDefault();
    resize(d, useTabStore.getState().split?.sizes ?? []);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(size * 100)}
      tabIndex={0}
      data-testid="pane-resize"
      className="group absolute inset-y-0 -left-[4px] z-20 w-[8px] cursor-col-resize touch-none outline-none"
      onPointerDown={onPointerDown}
      onMouseDown={(ev) => ev.stopPropagation()}
      onKeyDown={onKeyDown}
    >
      <div className="mx-auto h-full w-px bg-transparent transition-colors duration-150 group-hover:bg-muted/50 group-focus-visible:bg-muted/70 group-active:bg-muted/70" />
    </div>
  );
}

export function PaneArea() {
  const tabs = useTabStore((s) => s.tabs);
  const split = useTabStore((s) => s.split);
  const shown = viewToTab(useVaultStore((s) => s.view));
  const splitShown = !!split && !!shown;
  const stableKey = useStableKeys(tabs);
  const area = useRef<HTMLDivElement | null>(null);
  const width = useWidth(area, !!split);

  const paneOf = (tab: TabRef) => (split ? split.panes.findIndex((p) => sameTab(p, tab)) : -1);
  const visible = (tab: TabRef) => (splitShown ? paneOf(tab) >= 0 : sameTab(tab, shown));
  const order = (tab: TabRef) => (splitShown ? paneOf(tab) : 0);
  // Sizes as drawn: a window too narrow for the stored sizes squeezes the
  // panes down to their minimum, then shares what is left equally.
  const sizes = split ? clampSizes(split.sizes, width) : [];

  const closePane = (tab: TabRef) => {
    if (!split) return;
    const at = paneOf(tab);
    const before = split.panes[at === 0 ? 1 : at - 1];
    useTabStore.getState().closePane(tab);
    if (sameTab(tab, shown) || !useTabStore.getState().split) useVaultStore.getState().setView(tabToView(before));
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {!splitShown && shown && <PaneHeader tab={shown} current />}
      <div ref={area} className="flex min-h-0 min-w-0 flex-1 overflow-hidden" data-testid="pane-area">
        {tabs.map((tab) => {
          const on = visible(tab);
          const at = paneOf(tab);
          const current = sameTab(tab, shown);
          return (
            <section
              key={stableKey(tab)}
              data-pane={tabKey(tab)}
              data-shown={on ? 'true' : 'false'}
              data-current={on && current ? 'true' : 'false'}
              hidden={!on}
              inert={!on}
              aria-hidden={!on}
              className={`relative flex min-w-0 flex-col ${splitShown && at > 0 ? 'border-l border-line' : ''}`}
              style={{ order: order(tab), flex: splitShown && split ? `${sizes[at] ?? 1} 1 0` : '1 1 0' }}
              onMouseDown={() => {
                if (splitShown && !current) useVaultStore.getState().setView(tabToView(tab));
              }}
            >
              {splitShown && at > 0 && on && <ResizeHandle index={at} areaWidth={width} size={sizes[at - 1] ?? 0} />}
              {splitShown && <PaneHeader tab={tab} current={current} onClose={() => closePane(tab)} />}
              <div className="min-h-0 min-w-0 flex-1 overflow-hidden">
                <TabView tab={tab} active={on && current} />
              </div>
            </section>
          );
        })}
      </div>
    </div>
  );
}
