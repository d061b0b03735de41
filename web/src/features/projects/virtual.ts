// Windowing for long task lists: only the items near the scrolled-to part
// of a container are rendered, placed by the sum of the heights above them
// (measured once rendered, estimated before).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export const OVERSCAN_PX = 300;

/** Item tops: offsets[i] is where item i starts, offsets[n] the total height. */
export function offsetsOf(heights: readonly number[]): number[] {
  const out = new Array<number>(heights.length + 1);
  out[0] = 0;
  for (let i = 0; i < heights.length; i++) out[i + 1] = out[i] + heights[i];
  return out;
}

/** The items from `first` to `last` (inclusive) that meet [top - overscan, top + height + overscan]. */
export function visibleRange(
  offsets: readonly number[],
  top: number,
  height: number,
  overscan = OVERSCAN_PX,
): [number, number] {
  const n = offsets.length - 1;
  if (n <= 0) return [0, -1];
  const from = top - overscan;
  const to = top + height + overscan;
  // The first item whose bottom is below `from`.
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= from) lo = mid + 1;
    else hi = mid;
  }
  let last = lo;
  while (last + 1 < n && offsets[last + 1] < to) last++;
  return [lo, last];
}

/** The scroll position that shows [itemTop, itemBottom] moving the least, or null when it is in view. */
export function scrollToShow(itemTop: number, itemBottom: number, top: number, height: number): number | null {
  if (itemTop < top) return itemTop;
  if (itemBottom > top + height) return Math.max(0, itemBottom - height);
  return null;
}

// False until the frame after the first one: what lies out of view waits,
// so that the first frame draws only what is seen.
export function usePainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setPainted(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  return painted;
}

// The scrolled position and height of a container, redrawn at most once a
// frame while it scrolls. The first size comes from the resize observer,
// after the browser's own layout: read while the view mounts, it would force
// that layout in the middle of the first render. Until then the height is 0.
export function useScrollWindow(ref: React.RefObject<HTMLElement | null>): { top: number; height: number } {
  const [win, setWin] = useState({ top: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      setWin((w) =>
        w.top === el.scrollTop && w.height === el.clientHeight ? w : { top: el.scrollTop, height: el.clientHeight },
      );
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => {
      el.removeEventListener('scroll', onScroll);
      observer.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [ref]);
  return win;
}

// Heights of rendered items by key; a change is taken in once a frame.
export function useMeasuredHeights(): {
  heights: ReadonlyMap<string, number>;
  // Rises whenever a height changed.
  version: number;
  measure(key: string): (el: HTMLElement | null) => () => void;
} {
  const heights = useRef(new Map<string, number>());
  const [version, redraw] = useState(0);
  const frame = useRef(0);
  const observer = useRef<ResizeObserver | null>(null);
  const keys = useRef(new WeakMap<Element, string>());
  useEffect(
    () => () => {
      observer.current?.disconnect();
      if (frame.current) cancelAnimationFrame(frame.current);
    },
    [],
  );
  const changed = () => {
    if (!frame.current) {
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        redraw((n) => n + 1);
      });
    }
  };
  const refs = useRef(new Map<string, (el: HTMLElement | null) => () => void>());
  const measure = useCallback((key: string) => {
    let ref = refs.current.get(key);
    if (!ref) {
      ref = (el: HTMLElement | null) => {
        if (!el) return () => {};
        observer.current ??= new ResizeObserver((entries) => {
          let moved = false;
          for (const e of entries) {
            const k = keys.current.get(e.target);
            if (k === undefined) continue;
            const h = Math.round((e.target as HTMLElement).offsetHeight);
            if (h > 0 && heights.current.get(k) !== h) {
              heights.current.set(k, h);
              moved = true;
            }
          }
          if (moved) changed();
        });
        const o = observer.current;
        keys.current.set(el, key);
        o.observe(el);
        return () => o.unobserve(el);
      };
      refs.current.set(key, ref);
    }
    return ref;
  }, []);
  return { heights: heights.current, version, measure };
}
