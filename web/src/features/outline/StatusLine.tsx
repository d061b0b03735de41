// The active pane's status line: the caret's line and column in the rich
// editor, the history button and the word count.
import type { Editor } from '@tiptap/core';
import { IconHistory } from '@tabler/icons-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { countUsage } from '../../ipc/commands';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useT } from '../../texts';
import { caretPosition } from './outline';
import { quietly } from './quiet';

const CARET_QUIET_MS = 100;

type CaretAt = { line: number; col: number } | null;

// Whether the caret has a place to show, and where it is. The place is
// written into the shown element as it changes, not rendered: a render is a
// React commit, and each commit while the editor has the focus first walks
// the editor's whole text to note the selection.
function useCaret(editor: Editor | null, write: (at: CaretAt) => void) {
  const [shown, setShown] = useState(false);
  const at = useRef<CaretAt>(null);
  const writeRef = useRef(write);
  writeRef.current = write;
  useEffect(() => {
    if (!editor) {
      at.current = null;
      setShown(false);
      return;
    }
    const read = () => {
      if (editor.isDestroyed) return;
      at.current = caretPosition(editor.state);
      setShown(at.current !== null);
      writeRef.current(at.current);
    };
    // The line count walks the document up to the caret: read once the
    // caret has rested CARET_QUIET_MS, when the page is idle, never while
    // keys come faster than that.
    const later = quietly(read, CARET_QUIET_MS);
    const moved = () => later.schedule(true);
    read();
    editor.on('selectionUpdate', moved);
    editor.on('update', moved);
    return () => {
      later.cancel();
      editor.off('selectionUpdate', moved);
      editor.off('update', moved);
    };
  }, [editor]);
  return { shown, at };
}

export function StatusLine({
  words,
  rich,
  historyRel,
}: {
  words: number;
  rich: Editor | null;
  historyRel: string | null;
}) {
  const t = useT();
  const statusEl = useUiStore((s) => s.statusInfoEl);
  const focusMode = useUiStore((s) => s.focusMode);
  const caretEl = useRef<HTMLSpanElement | null>(null);
  const caretText = useCallback(
    (at: CaretAt) => {
      const el = caretEl.current;
      if (!el || !at) return;
      const text = t('editor.cursor', { line: at.line, col: at.col });
      if (el.textContent !== text) el.textContent = text;
    },
    [t],
  );
  const caret = useCaret(rich, caretText);
  // Drawn afresh (shown again, another language): the place goes in at once.
  useLayoutEffect(() => caretText(caret.at.current));
  if (words === 0) return null;
  const line = (
    <span
      className={`flex items-center gap-2 px-2 text-[11.5px] whitespace-nowrap text-muted tabular-nums ${focusMode ? 'status-float' : ''}`}
      data-testid="status-line"
    >
      {rich && caret.shown && <span ref={caretEl} data-testid="caret-position" />}
      {historyRel && (
        <button
          type="button"
          title={t('history.title')}
          aria-label={t('history.title')}
          className="press flex size-5 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink"
          onClick={() => {
            countUsage('note_history');
            useTabStore.getState().requestHistory({ kind: 'vault', rel: historyRel });
          }}
        >
          <IconHistory size={13} stroke={1.8} />
        </button>
      )}
      <span data-testid="word-count">{t(words === 1 ? 'editor.word' : 'editor.words', { count: words })}</span>
    </span>
  );
  if (focusMode) return createPortal(line, document.body);
  return statusEl ? createPortal(line, statusEl) : null;
}
