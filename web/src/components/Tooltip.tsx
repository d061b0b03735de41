import { cloneElement, useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { createPortal } from 'react-dom';

type Side = 'top' | 'bottom' | 'left' | 'right';

interface Props {
  label: string;
  side?: Side;
  children: ReactElement<Record<string, unknown>>;
}

const GAP = 6;
const DELAY = 450;

// The wait before a label shows, by the element the pointer entered. Kept
// outside the component: a board or a list mounts dozens of these at once,
// and each hook and effect they carry is paid for every one of them. A wait
// that ends after its element went away sets the state of a component that
// is gone, which React ignores.
const waits = new WeakMap<Element, ReturnType<typeof setTimeout>>();
function stopWait(el: Element) {
  clearTimeout(waits.get(el));
  waits.delete(el);
}

// A small label 450 ms after the pointer enters the element; leaving it or
// pressing on it hides the label at once. The element takes the label as
// its accessible name when it has none.
export function Tooltip({ label, side = 'bottom', children }: Props) {
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  const props = children.props;
  const call = (name: string, ev: unknown) => (props[name] as ((e: unknown) => void) | undefined)?.(ev);
  const hide = (ev: React.PointerEvent<HTMLElement>) => {
    stopWait(ev.currentTarget);
    setAnchor(null);
  };
  const element = cloneElement(children, {
    'aria-label': (props['aria-label'] as string | undefined) ?? label,
    onPointerEnter: (ev: React.PointerEvent<HTMLElement>) => {
      call('onPointerEnter', ev);
      const target = ev.currentTarget;
      stopWait(target);
      waits.set(
        target,
        setTimeout(() => {
          waits.delete(target);
          setAnchor(target.getBoundingClientRect());
        }, DELAY),
      );
    },
    onPointerLeave: (ev: React.PointerEvent<HTMLElement>) => {
      call('onPointerLeave', ev);
      hide(ev);
    },
    onPointerDown: (ev: React.PointerEvent<HTMLElement>) => {
      call('onPointerDown', ev);
      hide(ev);
    },
  });
  return (
    <>
      {element}
      {anchor && <Bubble anchor={anchor} side={side} label={label} />}
    </>
  );
}

// Mounted only while shown: placed beside its element, inside the window.
function Bubble({ anchor, side, label }: { anchor: DOMRect; side: Side; label: string }) {
  const tip = useRef<HTMLDivElement | null>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    if (!tip.current) return;
    const w = tip.current.offsetWidth;
    const h = tip.current.offsetHeight;
    let left = anchor.left + anchor.width / 2 - w / 2;
    let top = anchor.bottom + GAP;
    if (side === 'top') top = anchor.top - GAP - h;
    if (side === 'left') [left, top] = [anchor.left - GAP - w, anchor.top + anchor.height / 2 - h / 2];
    if (side === 'right') [left, top] = [anchor.right + GAP, anchor.top + anchor.height / 2 - h / 2];
    left = Math.max(4, Math.min(left, window.innerWidth - w - 4));
    top = Math.max(4, Math.min(top, window.innerHeight - h - 4));
    setPos({ left, top });
  }, [anchor, side, label]);
  return createPortal(
    <div
      ref={tip}
      role="tooltip"
      className="tooltip pointer-events-none fixed z-[1000] max-w-xs rounded-[5px] whitespace-pre-line bg-invert px-2 py-1 text-[11.5px] leading-4 font-medium text-invert-ink shadow-md"
      style={{ left: pos?.left ?? -9999, top: pos?.top ?? -9999 }}
    >
      {label}
    </div>,
    document.body,
  );
}
