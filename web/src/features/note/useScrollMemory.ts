// A pane that becomes active again shows the note where it was scrolled to.
import { useLayoutEffect, useRef, type RefObject, type UIEvent } from 'react';

export function useScrollMemory(
  scroller: RefObject<HTMLDivElement | null>,
  active: boolean,
): { onScroll(ev: UIEvent<HTMLDivElement>): void; toTop(): void } {
  const saved = useRef(0);
  // A page that never scrolled before its first note is at the top: setting
  // the offset then (as it mounts, as its first note loads) would only lay
  // out the page before its first frame does.
  const scrolled = useRef(false);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && active && scrolled.current) el.scrollTop = saved.current;
  }, [active, scroller]);
  return {
    onScroll: (ev) => {
      scrolled.current = true;
      if (active) saved.current = ev.currentTarget.scrollTop;
    },
    toTop: () => {
      saved.current = 0;
      if (scroller.current && scrolled.current) scroller.current.scrollTop = 0;
      scrolled.current = true;
    },
  };
}
