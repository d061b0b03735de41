// A column of ticks at the right of the page, one per heading: where the
// reader is, a preview of a heading on hover, a jump on click.
import type { Editor } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import { memo, useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { useVaultStore } from '../../stores/vaultStore';
import { scrollElementIntoView } from '../editor/motion/smoothScroll';
import { useT } from '../../texts';
import {
  activeIndex,
  outlineOf,
  playTick,
  railRight,
  sameOutline,
  tickHeight,
  tickLook,
  touchesHeadings,
  type OutlineItem,
} from './outline';
import { quietly } from './quiet';
import './outline.css';

// How long typing pauses before the outline is read again.
const OUTLINE_QUIET_MS = 250;

// The outline of the rich editor, replaced only when it changed, and the
// heading being read while the pane is active.
export function useOutline(editor: Editor | null, scroller: RefObject<HTMLElement | null>, active: boolean) {
  const [items, setItems] = useState<OutlineItem[]>([]);
  const [activeKey, setActiveKey] = useState<string | null>(null);
  const elements = useRef<HTMLElement[]>([]);
  const flushOutline = useRef<() => void>(() => {});

  useEffect(() => {
    if (!editor) {
      setItems([]);
      return;
    }
    const read = () => {
      if (editor.isDestroyed) return;
      const o = outlineOf(editor.view);
      elements.current = o.elements;
      setItems((old) => (sameOutline(old, o.items) ? old : o.items));
    };
    // Edits and swaps (reload, merge) that reach a heading; an edit
    // elsewhere or a move of the caret changes none, unless one was drawn
    // anew. Read once typing pauses: the walk over the document and its
    // headings' elements never runs per key.
    let headingsChanged = false;
    const later = quietly(() => {
      if (headingsChanged || !elements.current.every((el) => el.isConnected)) read();
      headingsChanged = false;
    }, OUTLINE_QUIET_MS);
    const changed = ({ transaction }: { transaction: Transaction }) => {
      headingsChanged ||= touchesHeadings(transaction);
      later.schedule(transaction.docChanged);
    };
    flushOutline.current = later.flush;
    read();
    editor.on('create', read);
    editor.on('transaction', changed);
    return () => {
      later.cancel();
      flushOutline.current = () => {};
      editor.off('create', read);
      editor.off('transaction', changed);
    };
  }, [editor]);

  useEffect(() => {
    setActiveKey((k) => (k && items.some((i) => i.key === k) ? k : (items[0]?.key ?? null)));
  }, [items]);

  useEffect(() => {
    const el = scroller.current;
    if (!el || !active || items.length === 0) return;
    let frame = 0;
    const update = () => {
      frame = 0;
      const tops = elements.current.map((h) => h.getBoundingClientRect().top);
      const at = activeIndex(tops, el.getBoundingClientRect().top);
      if (items[at]) setActiveKey(items[at].key);
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update);
    };
    el.addEventListener('scroll', schedule, { passive: true });
    schedule();
    return () => {
      el.removeEventListener('scroll', schedule);
      cancelAnimationFrame(frame);
    };
  }, [scroller, active, items]);

  // One function while the outline stays: the rail is not drawn again for each render of the pane.
  const jump = useCallback(
    (index: number) => {
      // A read still waiting (typing just paused) comes first: the elements may have been drawn anew.
      flushOutline.current();
      const h = elements.current[index];
      if (!h) return;
      scrollElementIntoView(h, 'start', 24);
      setActiveKey(items[index].key);
    },
    [items],
  );
  return { items, activeKey, jump };
}

function usePaneBox(scroller: RefObject<HTMLElement | null>) {
  const [box, setBox] = useState<{ top: number; right: number; width: number; height: number } | null>(null);
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      setBox({ top: r.top, right: window.innerWidth - r.right, width: r.width, height: r.height });
    };
    // Measured when the observer first reports, after the page's own
    // layout: a measure here would lay out a note just opened before its frame.
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    window.addEventListener('resize', measure);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [scroller]);
  return box;
}

// The rail stays inside the pane's scroll area, this far from its ends:
// with many headings its ticks scroll, and never cover the pane's header.
const RAIL_INSET = 8;

// Memoised: the pane renders as its note turns unsaved and saved, and a
// long note's rail holds a tick for each of its headings.
export const OutlineRail = memo(function OutlineRail({
  items,
  activeKey,
  onJump,
  scroller,
}: {
  items: OutlineItem[];
  activeKey: string | null;
  onJump(index: number): void;
  scroller: RefObject<HTMLElement | null>;
}) {
  const t = useT();
  const box = usePaneBox(scroller);
  const [hovered, setHovered] = useState<number | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const [listTop, setListTop] = useState(0);
  const sound = useVaultStore((s) => s.outlineSound);
  const h = tickHeight(window.innerHeight, items.length);
  const activeAt = items.findIndex((i) => i.key === activeKey);

  // The current heading's tick is kept in sight when the ticks scroll.
  useEffect(() => {
    const el = list.current;
    if (!el || activeAt < 0) return;
    const top = activeAt * h;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + h > el.scrollTop + el.clientHeight) el.scrollTop = top + h - el.clientHeight;
  }, [activeAt, h, box?.height]);

  if (items.length === 0 || !box) return null;
  const enter = (i: number) => {
    if (i === hovered) return;
    setHovered(i);
    if (sound) playTick();
  };
  const hoveredItem = hovered !== null ? items[hovered] : undefined;
  return (
    <nav
      aria-label={t('editor.outline')}
      className="outline-rail"
      style={{ top: box.top + box.height / 2, right: box.right + railRight(box.width) }}
      onMouseLeave={() => setHovered(null)}
      onBlur={(ev) => {
        if (!ev.currentTarget.contains(ev.relatedTarget as Node | null)) setHovered(null);
      }}
      data-testid="outline-rail"
    >
      <div
        ref={list}
        className="outline-ticks"
        style={{ maxHeight: Math.max(h, box.height - 2 * RAIL_INSET) }}
        onScroll={(ev) => setListTop(ev.currentTarget.scrollTop)}
      >
        {items.map((item, i) => {
          const look = tickLook(i, hovered, item.key === activeKey);
          return (
            <button
              key={item.key}
              type="button"
              className="outline-tick"
              style={{ height: h }}
              aria-label={t('editor.outlineJump', { title: item.text })}
              aria-current={item.key === activeKey ? 'location' : undefined}
              onMouseEnter={() => enter(i)}
              onFocus={() => enter(i)}
              onClick={() => onJump(i)}
            >
              <span className={`outline-mark tone-${look.tone}`} style={{ width: look.width, height: look.height }} />
            </button>
          );
        })}
      </div>
      {hoveredItem && hovered !== null && (
        <span className="outline-card" role="presentation" style={{ top: hovered * h + h / 2 - listTop }}>
          <span className="outline-card-label">{t('editor.outlineSection')}</span>
          <span className="outline-card-text">{hoveredItem.text}</span>
        </span>
      )}
    </nav>
  );
});
