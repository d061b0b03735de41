// The note pane's side of the tab store's reveal requests: once the note
// has loaded in the rich editor, the asked-for line or heading is brought
// into view and flashed. Each request is served once.
import type { Editor } from '@tiptap/core';
import { useEffect, type RefObject } from 'react';
import { useTabStore } from '../../stores/tabStore';
import { tabKey } from '../../models/tabs/refs';
import type { NoteView } from './noteController';
import { finishOpening } from '../editor/markdown/keptSource';
import { findHeading, findTextBlock, flash, scrollToBlock } from './reveal';
import './reveal.css';

// The editor draws the loaded text a few frames after the load.
const TRIES = 30;

// Served across panes: a request usually comes before the pane that opens
// for it exists, and once served it is never served again when the note
// is opened later.
const served = { current: { text: 0, heading: 0 } };

export function useRevealRequests(
  key: string,
  view: NoteView | null,
  sourceMode: boolean,
  scroller: RefObject<HTMLDivElement | null>,
  editor: Editor | null,
) {
  const textReq = useTabStore((s) => s.revealReq);
  const headingReq = useTabStore((s) => s.headingRevealReq);
  const loaded = !!view?.loaded && !view.missing && !!view.note && tabKey(view.note) === key;

  useEffect(() => {
    if (!loaded || sourceMode || !editor) return;
    const text = textReq && textReq.key === key && textReq.nonce > served.current.text ? textReq : null;
    const heading =
      headingReq && headingReq.key === key && headingReq.nonce > served.current.heading ? headingReq : null;
    if (!text && !heading) return;
    let frame = 0;
    let tries = 0;
    const attempt = () => {
      const el = scroller.current;
      const doc = el?.querySelector<HTMLElement>('.ProseMirror');
      if (!el || !doc || (doc.childElementCount === 0 && tries < TRIES)) {
        if (tries++ < TRIES) frame = requestAnimationFrame(attempt);
        return;
      }
      // What is asked for may lie in the part of a long note still to come.
      finishOpening(editor);
      if (heading) {
        served.current.heading = heading.nonce;
        const h = findHeading(doc, heading.heading);
        if (h) {
          scrollToBlock(el, h, 24);
          flash(h, editor);
        } else el.scrollTop = 0;
      }
      if (text) {
        const block = findTextBlock(doc, text.text);
        if (block || tries >= TRIES) served.current.text = text.nonce;
        if (block) {
          scrollToBlock(el, block);
          flash(block, editor);
        } else if (tries++ < TRIES) frame = requestAnimationFrame(attempt);
      }
    };
    frame = requestAnimationFrame(attempt);
    return () => cancelAnimationFrame(frame);
  }, [key, loaded, sourceMode, textReq, headingReq, view?.loadNonce, scroller, editor]);
}
