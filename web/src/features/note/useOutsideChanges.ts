// Notes changed outside the editors (an agent, the tasks view, a linked
// mention) and a return to the window: the controller reads its note again.
import { useEffect } from 'react';
import { onRequest } from '../../stores/tabStore';
import type { NoteController } from './noteController';

export function useOutsideChanges(c: NoteController): void {
  useEffect(() => {
    const changed = () => c.outsideChange();
    const unsubscribe = onRequest((s) => s.notesChangedReq, changed);
    window.addEventListener('focus', changed);
    return () => {
      unsubscribe();
      window.removeEventListener('focus', changed);
    };
  }, [c]);
}
