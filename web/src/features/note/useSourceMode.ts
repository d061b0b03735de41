// The mode follows the window's switch once the editor going away has
// handed its text over, so the other editor opens on it, unsaved edits
// included.
import { useEffect, useState } from 'react';
import { useUiStore } from '../../stores/uiStore';
import type { NoteController } from './noteController';

export function useSourceMode(c: NoteController): boolean {
  const markdownSource = useUiStore((s) => s.markdownSource);
  const [sourceMode, setSourceMode] = useState(markdownSource);
  useEffect(() => {
    if (markdownSource === sourceMode) return;
    c.takeEditorText();
    setSourceMode(markdownSource);
  }, [markdownSource, sourceMode, c]);
  return sourceMode;
}
