// The part of the tree in view: only those rows (and a few around them)
// are rendered, so a vault of ten thousand notes scrolls like one of ten.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type UIEvent } from 'react';
import { ROW_HEIGHT } from './TreeRow';
import type { TreeRow as Row } from '../../models/tree/treeModel';

const OVERSCAN = 10;

export function useTreeViewport(rows: Row[]) {
  const scroller = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);
  // False from the tree's first rows until the frame that shows them is on
  // screen (two frames on): those frames take only the rows in view, not
  // the rows around them nor the rows' drag hooks.
  const [painted, setPainted] = useState(false);
  const some = rows.length > 0;
  useEffect(() => {
    if (!some) return;
    let timer = 0;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = 0;
        timer = window.setTimeout(() => setPainted(true));
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [some]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    setHeight(el.clientHeight);
    const observer = new ResizeObserver(() => setHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Scrolls the row of `rel` into view at its nearest edge. Whether it is
  // in view already is told by the last scroll position and height seen,
  // without asking the page: asked right after a note's pane was put in,
  // that would lay the whole page out before its frame.
  const ensureVisible = useCallback(
    (rel: string) => {
      const el = scroller.current;
      const at = rows.findIndex((r) => r.kind === 'entry' && r.node.rel === rel);
      if (!el || at < 0) return;
      const top = at * ROW_HEIGHT;
      if (top >= scrollTop && top + ROW_HEIGHT <= scrollTop + height) return;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
      setScrollTop(el.scrollTop);
    },
    [rows, scrollTop, height],
  );

  return {
    scroller,
    ensureVisible,
    onScroll: (ev: UIEvent<HTMLDivElement>) => setScrollTop(ev.currentTarget.scrollTop),
    painted,
    first: Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - (painted ? OVERSCAN : 0)),
    last: Math.min(rows.length, Math.ceil((scrollTop + height) / ROW_HEIGHT) + (painted ? OVERSCAN : 0)),
  };
}
