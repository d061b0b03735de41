// The pane's controller of its note's text: opened again for a new note or
// for the same file under a new name, known to the registry of panes while
// the pane lives, and told whether its pane is the active one.
import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { NoteRef } from '../../ipc/types';
import { movedFrom } from '../../stores/tabStore';
import { tabKey } from '../../models/tabs/refs';
import { NoteController, type NoteView } from './noteController';
import { noteDeps } from './noteDeps';
import type { NoteEditor } from './noteEditor';
import { registerPane } from '../../models/note/registry';

// Whether `key` names the same file as `before` after renames and moves.
function sameFileMoved(before: string, key: string): boolean {
  const seen = new Set<string>();
  for (let k: string | undefined = key; k && !seen.has(k); k = movedFrom(k)) {
    if (k === before) return true;
    seen.add(k);
  }
  return false;
}

export function useNoteController(
  note: NoteRef,
  active: boolean,
  editor: RefObject<NoteEditor | null>,
): { c: NoteController; view: NoteView | null } {
  const [view, setView] = useState<NoteView | null>(null);
  const controller = useRef<NoteController | null>(null);
  controller.current ??= new NoteController(noteDeps, setView);
  const c = controller.current;
  const key = tabKey(note);
  // Read by the registry at any time, so it names the tab as it is now.
  const latest = useRef(note);
  latest.current = note;

  // A new note, or the same file under a new name.
  const shownKey = useRef<string | null>(null);
  const open = useEffectEvent(() => {
    const before = shownKey.current;
    shownKey.current = key;
    void c.open(note, before !== null && sameFileMoved(before, key));
  });
  useEffect(() => open(), [key]);

  useEffect(() => {
    const unregister = registerPane({
      key: () => tabKey(c.state.note ?? latest.current),
      unsaved: () => c.unsaved(),
      flush: () => c.flushCurrent(),
      focusEditor: () => editor.current?.focus(),
    });
    return () => {
      unregister();
      void c.dispose();
    };
  }, [c, editor]);

  // Active again: a missed reload runs.
  useLayoutEffect(() => c.setActive(active), [active, c]);

  return { c, view };
}
