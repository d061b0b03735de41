import {
  IconChecklist,
  IconFileText,
  IconFileSymlink,
  IconLibrary,
  IconTopologyStar3,
  IconX,
} from '@tabler/icons-react';
import { motion } from 'motion/react';
import { useEffect, useRef, useState } from 'react';
import { ContextMenu, type MenuEntry, type MenuState } from '../../components/ContextMenu';
import { SPRING_HIGHLIGHT } from '../../components/motion';
import { Tooltip } from '../../components/Tooltip';
import type { TabRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { TouchBadge } from '../agents/TouchBadge';
import { closeTab, openToSide } from '../../stores/navigation';
import { isNote, sameTab, tabKey, tabToView, viewToTab } from '../../models/tabs/refs';
import { tabTitle, tabTooltip } from './tabTitle';

function TabIcon({ tab }: { tab: TabRef }) {
  const props = { size: 14, stroke: 1.7, className: 'shrink-0 text-muted', 'aria-hidden': true } as const;
  if (tab.kind === 'graph') return <IconTopologyStar3 {...props} />;
  if (tab.kind === 'library') return <IconLibrary {...props} />;
  if (tab.kind === 'projects') return <IconChecklist {...props} />;
  if (tab.kind === 'external') return <IconFileSymlink {...props} />;
  return <IconFileText {...props} />;
}

// The open tabs in the top bar. The active one has the page's background,
// drawn as one highlight that slides between tabs.
export function TabStrip() {
  const t = useT();
  const tabs = useTabStore((s) => s.tabs);
  const split = useTabStore((s) => s.split);
  const view = useVaultStore((s) => s.view);
  const active = viewToTab(view);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const strip = useRef<HTMLDivElement | null>(null);

  const show = (tab: TabRef) => useVaultStore.getState().setView(tabToView(tab));

  // The active tab comes into view smoothly when it changes: from the next
  // frame, as that frame lays the page out anyway; asked at once, it would
  // lay out a note's pane that was just put in an extra time.
  const activeKey = active ? tabKey(active) : null;
  useEffect(() => {
    if (activeKey === null) return;
    const frame = requestAnimationFrame(() =>
      strip.current
        ?.querySelector<HTMLElement>(`[data-tab="${CSS.escape(activeKey)}"]`)
        ?.scrollIntoView({ behavior: 'smooth', block: 'nearest', inline: 'nearest' }),
    );
    return () => cancelAnimationFrame(frame);
  }, [activeKey]);

  const onWheel = (ev: React.WheelEvent<HTMLDivElement>) => {
    const el = ev.currentTarget;
    if (el.scrollWidth <= el.clientWidth || ev.deltaY === 0 || Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) return;
    const unit = ev.deltaMode === 1 ? 16 : ev.deltaMode === 2 ? el.clientWidth : 1;
    el.scrollLeft += ev.deltaY * unit;
  };

  const openMenu = (tab: TabRef, ev: React.MouseEvent) => {
    ev.preventDefault();
    const at = tabs.findIndex((x) => sameTab(x, tab));
    const group = (list: TabRef[]) => () => {
      const wasShown = list.some((x) => sameTab(x, active));
      useTabStore.getState().closeMany(list);
      if (wasShown) show(tab);
    };
    const items: MenuEntry[] = [];
    if (isNote(tab) && !sameTab(tab, active))
      items.push({ label: t('split.openAside'), onSelect: () => openToSide(tab) });
    if (split) items.push({ label: t('split.close'), onSelect: () => useTabStore.getState().closeSplit(active) });
    items.push({ label: t('editor.closeTabMenu'), onSelect: () => closeTab(tab) });
    if (tabs.length > 1)
      items.push({ label: t('editor.closeOtherTabs'), onSelect: group(tabs.filter((x) => !sameTab(x, tab))) });
    if (at > 0) items.push({ label: t('editor.closeTabsToLeft'), onSelect: group(tabs.slice(0, at)) });
    if (at < tabs.length - 1) items.push({ label: t('editor.closeTabsToRight'), onSelect: group(tabs.slice(at + 1)) });
    setMenu({ x: ev.clientX, y: ev.clientY, items });
  };

  const reachable = active && tabs.some((x) => sameTab(x, active)) ? active : tabs[0];
  const onKeyDown = (ev: React.KeyboardEvent, at: number) => {
    let to = -1;
    if (ev.key === 'ArrowRight') to = (at + 1) % tabs.length;
    else if (ev.key === 'ArrowLeft') to = (at - 1 + tabs.length) % tabs.length;
    else if (ev.key === 'Home') to = 0;
    else if (ev.key === 'End') to = tabs.length - 1;
    else if (ev.key === 'Enter' || ev.key === ' ') to = at;
    else return;
    ev.preventDefault();
    show(tabs[to]);
    strip.current?.querySelector<HTMLElement>(`[data-tab="${CSS.escape(tabKey(tabs[to]))}"]`)?.focus();
  };

  return (
    <div
      ref={strip}
      role="tablist"
      className="flex h-full min-w-0 flex-1 items-end gap-0.5 overflow-x-auto overflow-y-hidden [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
      onWheel={onWheel}
    >
      {tabs.map((tab, at) => {
        const on = sameTab(tab, active);
        const title = tabTitle(tab, t);
        return (
          <Tooltip key={tabKey(tab)} label={tabTooltip(tab, t)}>
            <div
              role="tab"
              data-no-drag=""
              aria-selected={on}
              data-tab={tabKey(tab)}
              tabIndex={sameTab(tab, reachable) ? 0 : -1}
              className={`group relative flex h-[32px] max-w-[180px] min-w-[72px] shrink-0 cursor-default items-center gap-1.5 rounded-t-lg pr-1 pl-2.5 text-[12.5px] outline-none select-none focus-visible:ring-2 focus-visible:ring-ink/50 ${on ? 'text-ink' : 'text-muted hover:bg-hover hover:text-ink'}`}
              onMouseDown={(ev) => {
                if (ev.button === 1) ev.preventDefault();
              }}
              onMouseUp={(ev) => {
                if (ev.button === 1) closeTab(tab);
              }}
              onClick={() => !on && show(tab)}
              onContextMenu={(ev) => openMenu(tab, ev)}
              onKeyDown={(ev) => onKeyDown(ev, at)}
            >
              {on && (
                <motion.div
                  layoutId="tab-highlight"
                  transition={SPRING_HIGHLIGHT}
                  className="absolute inset-0 -z-0 rounded-t-lg border border-b-0 border-line bg-bg"
                />
              )}
              <span className="relative flex min-w-0 flex-1 items-center gap-1.5">
                <TabIcon tab={tab} />
                <span className="min-w-0 flex-1 truncate">{title}</span>
                {tab.kind === 'vault' && <TouchBadge rel={tab.rel} />}
              </span>
              <Tooltip label={t('editor.closeTab')}>
                <button
                  type="button"
                  tabIndex={-1}
                  aria-label={t('editor.closeNote', { title })}
                  className={`relative flex size-[18px] shrink-0 items-center justify-center rounded text-faint hover:bg-active hover:text-ink ${on ? 'opacity-100' : 'opacity-0 group-hover:opacity-100'}`}
                  onClick={(ev) => {
                    ev.stopPropagation();
                    closeTab(tab);
                  }}
                >
                  <IconX size={12} stroke={2} />
                </button>
              </Tooltip>
            </div>
          </Tooltip>
        );
      })}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} />}
    </div>
  );
}
