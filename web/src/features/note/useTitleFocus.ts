// Who takes the caret: a title-focus request for this note is outstanding
// until its title is left, and until then the body never takes the caret.
// A fresh load starts at the top; an empty note's body takes the caret.
import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useTabStore } from '../../stores/tabStore';
import { focusTakenSince } from '../editor/extensions/focusLater';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import type { NoteView } from './noteController';
import type { NoteEditor } from './noteEditor';
import { holdingTitleKeys } from '../../models/note/titleTypeahead';
import { useRequest } from './useRequest';

export function useTitleFocus(opts: {
  key: string;
  view: NoteView | null;
  active: boolean;
  scroller: RefObject<HTMLDivElement | null>;
  editor: RefObject<NoteEditor | null>;
  toTop(): void;
}): { titleFocus: number; titleOutstanding(): boolean } {
  const { key, view, active, scroller, editor, toTop } = opts;
  const [titleFocus, setTitleFocus] = useState(0);
  const titleServed = useRef(0);
  const titleOutstanding = () => {
    if (holdingTitleKeys()) return true;
    const r = useTabStore.getState().titleFocusReq;
    if (r?.key !== key) return false;
    const focused = document.activeElement;
    return (
      r.nonce > titleServed.current ||
      (!!focused && focused === scroller.current?.querySelector('[data-testid="note-title"]'))
    );
  };

  // A fresh load starts at the top: set before the editor takes the new
  // text, as setting the offset lays out the page and the old text is laid
  // out already.
  const atTop = useEffectEvent(() => {
    if (view?.loaded && !view.missing) toTop();
  });
  useLayoutEffect(() => atTop(), [view?.loadNonce]);

  // An empty note takes the caret on the next frame, if its pane is still
  // the current one then and no field took the focus meanwhile.
  const activeNow = useRef(active);
  activeNow.current = active;
  const loaded = useEffectEvent(() => {
    if (!view?.loaded || view.missing) return;
    const body = splitFrontMatter(view.value).body;
    if (body !== '' || !active || titleOutstanding()) return;
    const asked = document.activeElement;
    requestAnimationFrame(() => {
      const pane = scroller.current;
      if (!activeNow.current || titleOutstanding() || !pane) return;
      if (!focusTakenSince(asked, document.activeElement, pane)) editor.current?.focus();
    });
  });
  useEffect(() => loaded(), [view?.loadNonce]);

  // After the load above, which must see the request as outstanding.
  useRequest(
    useTabStore((s) => s.titleFocusReq),
    (r) => r.key === key,
    (r) => {
      titleServed.current = r.nonce;
      setTitleFocus((n) => n + 1);
    },
    true,
  );
  return { titleFocus, titleOutstanding };
}
