import { cloneElement, useEffect, useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { createPortal } from 'react-dom';

type Side = 'top' | 'bottom' | 'left' | 'right';

interface Props {
  label: string;
  side?: Side;
  children: ReactElement<Record<string, unknown>>;
}

const GAP = 6;
const DELAY = 450;

// A small label 450 ms after the pointer enters the element; leaving it or
// pressing on it hides the label at once. The element takes the label as
// its accessible name when it has none.
export function Tooltip({ label, side = 'bottom', children }: Props) {
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const tip = useRef<HTMLDivElement | null>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);

  const hide = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setAnchor(null);
    setPos(null);
  };
  useEffect(() => hide, []);

  useLayoutEffect(() => {
    if (!anchor || !tip.current) return;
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

  const props = children.props;
  const call = (name: string, ev: unknown) => (props[name] as ((e: unknown) => void) | undefined)?.(ev);
  const element = cloneElement(children, {
    'aria-label': (props['aria-label'] as string | undefined) ?? label,
    onPointerEnter: (ev: React.PointerEvent<HTMLElement>) => {
      call('onPointerEnter', ev);
      const target = ev.currentTarget;
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setAnchor(target.getBoundingClientRect()), DELAY);
    },
    onPointerLeave: (ev: unknown) => {
      call('onPointerLeave', ev);
      hide();
    },
    onPointerDown: (ev: unknown) => {
      call('onPointerDown', ev);
      hide();
    },
  });
  return (
    <>
      {element}
      {anchor &&
        createPortal(
          <div
            ref={tip}
            role="tooltip"
            className="tooltip pointer-events-none fixed z-[1000] max-w-xs rounded-[5px] whitespace-pre-line bg-invert px-2 py-1 text-[11.5px] leading-4 font-medium text-invert-ink shadow-md"
            style={{ left: pos?.left ?? -9999, top: pos?.top ?? -9999 }}
          >
            {label}
          </div>,
          document.body,
        )}
    </>
  );
}
