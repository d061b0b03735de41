import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Kbd } from './Kbd';

export interface MenuItem {
  label: string;
  icon?: ReactNode;
  danger?: boolean;
  // A shortcut shown at the right, as written with ⌘ ⇧ (shown in the platform's words).
  keys?: string;
  onSelect(): void;
}

// A line of muted text above a group of items.
export interface MenuHeading {
  heading: string;
}

export type MenuEntry = MenuItem | MenuHeading | 'separator';

interface Props {
  x: number;
  y: number;
  items: MenuEntry[];
  onClose(): void;
  label?: string;
}

const EDGE = 8;

// The pointer menu: it opens at the pointer, kept 8 px inside the window,
// and scrolls when taller than the window. The first item takes the focus;
// the arrows cycle, Home and End jump; Escape or a press outside closes it.
// Choosing an item closes the menu first and then runs the item.
export function ContextMenu({ x, y, items, onClose, label }: Props) {
  const box = useRef<HTMLDivElement | null>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  const close = useRef(onClose);
  close.current = onClose;

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    setPos({
      left: Math.max(EDGE, Math.min(x, window.innerWidth - w - EDGE)),
      top: Math.max(EDGE, Math.min(y, window.innerHeight - h - EDGE)),
    });
    el.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [x, y]);

  useEffect(() => {
    const outside = (ev: MouseEvent) => {
      if (box.current && !box.current.contains(ev.target as Node)) close.current();
    };
    const blur = () => close.current();
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('contextmenu', outside, true);
    window.addEventListener('blur', blur);
    window.addEventListener('resize', blur);
    return () => {
      document.removeEventListener('mousedown', outside, true);
      document.removeEventListener('contextmenu', outside, true);
      window.removeEventListener('blur', blur);
      window.removeEventListener('resize', blur);
    };
  }, []);

  const onKeyDown = (ev: React.KeyboardEvent) => {
    const list = [...(box.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = list.indexOf(document.activeElement as HTMLElement);
    let next = -1;
    if (ev.key === 'ArrowDown') next = at + 1 >= list.length ? 0 : at + 1;
    else if (ev.key === 'ArrowUp') next = at <= 0 ? list.length - 1 : at - 1;
    else if (ev.key === 'Home') next = 0;
    else if (ev.key === 'End') next = list.length - 1;
    else if (ev.key === 'Escape' || ev.key === 'Tab') {
      ev.preventDefault();
      ev.stopPropagation();
      close.current();
      return;
    } else return;
    ev.preventDefault();
    ev.stopPropagation();
    list[next]?.focus();
  };

  const choose = (item: MenuItem) => {
    close.current();
    item.onSelect();
  };

  return createPortal(
    <div
      ref={box}
      role="menu"
      aria-label={label}
      className="menu-in fixed z-[950] min-w-[168px] overflow-y-auto rounded-lg border border-line bg-menu p-1 text-[13px] text-ink shadow-[0_12px_32px_-6px_rgb(0_0_0/0.22),0_2px_6px_rgb(0_0_0/0.08)]"
      style={{ left: pos.left, top: pos.top, maxHeight: `calc(100vh - 16px)` }}
      onKeyDown={onKeyDown}
      onContextMenu={(ev) => ev.preventDefault()}
    >
      {items.map((item, i) =>
        item === 'separator' ? (
          <div key={i} role="separator" className="mx-1.5 my-1 h-px bg-line" />
        ) : 'heading' in item ? (
          <div key={i} role="presentation" className="px-2 pt-1.5 pb-1 text-[11px] font-medium text-faint">
            {item.heading}
          </div>
        ) : (
          <button
            key={i}
            type="button"
            role="menuitem"
            tabIndex={-1}
            className={`flex h-[30px] w-full items-center gap-2.5 rounded-md px-2 text-left whitespace-nowrap outline-none hover:bg-hover focus:bg-hover ${item.danger ? 'text-danger' : ''}`}
            onClick={() => choose(item)}
          >
            {item.icon && (
              <span className={`flex size-4 shrink-0 items-center justify-center ${item.danger ? '' : 'text-muted'}`}>
                {item.icon}
              </span>
            )}
            <span className="min-w-0 flex-1 truncate">{item.label}</span>
            {item.keys && <Kbd keys={item.keys} className="ml-4 shrink-0" />}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

// State for one open menu at a time.
export interface MenuState {
  x: number;
  y: number;
  items: MenuEntry[];
}
