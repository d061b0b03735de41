// A pane that becomes active again shows the note where it was scrolled to.
import { useLayoutEffect, useRef, type RefObject, type UIEvent } from 'react';

export function useScrollMemory(
  scroller: RefObject<HTMLDivElement | null>,
  active: boolean,
): { onScroll(ev: UIEvent<HTMLDivElement>): void; toTop(): void } {
  const saved = useRef(0);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && active) el.scrollTop = saved.current;
  }, [active, scroller]);
  return {
    onScroll: (ev) => {
      if (active) saved.current = ev.currentTarget.scrollTop;
    },
    toTop: () => {
      saved.current = 0;
      if (scroller.current) scroller.current.scrollTop = 0;
    },
  };
}
