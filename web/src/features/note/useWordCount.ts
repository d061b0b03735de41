// Words of the body, counted on load, reload, merge and after each save
// (not per keystroke: a long note would pay for it on every key). Counted
// when the page is idle, so a long note's count never holds up a key; after
// a save, from the text the save sent rather than the editor writing it out.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLanguage } from '../../texts';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import type { NoteController, NoteView } from './noteController';
import { countWords } from './noteText';

export function useWordCount(c: NoteController, view: NoteView | null): number {
  const language = useLanguage((s) => s.language);
  const [words, setWords] = useState(0);
  const recount = useCallback(() => {
    const run = () => setWords(countWords(splitFrontMatter(c.heldText() ?? c.currentText()).body, language));
    if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 1000 });
    else setTimeout(run, 0);
  }, [c, language]);
  useEffect(recount, [recount, view?.value, view?.loadNonce]);
  const wasDirty = useRef(false);
  useEffect(() => {
    if (wasDirty.current && !view?.dirty) recount();
    wasDirty.current = !!view?.dirty;
  }, [view?.dirty, recount]);
  return words;
}
