// The active pane's status line: the caret's line and column in the rich
// editor, the history button and the word count.
import type { Editor } from '@tiptap/core';
import { IconHistory } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { countUsage } from '../../ipc/commands';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useT } from '../../texts';
import { caretPosition } from './outline';
import { quietly } from './quiet';

const CARET_QUIET_MS = 100;

function useCaret(editor: Editor | null) {
  const [pos, setPos] = useState<{ line: number; col: number } | null>(null);
  useEffect(() => {
    if (!editor) {
      setPos(null);
      return;
    }
    const read = () => !editor.isDestroyed && setPos(caretPosition(editor.state));
    // The line count walks the document up to the caret, and each new
    // figure is a render of the pane while the editor has focus: read once
    // the caret has rested CARET_QUIET_MS, when the page is idle, never
    // while keys come faster than that.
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
  return pos;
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
  const caret = useCaret(rich);
  if (words === 0) return null;
  const line = (
    <span
      className={`flex items-center gap-2 px-2 text-[11.5px] whitespace-nowrap text-muted tabular-nums ${focusMode ? 'status-float' : ''}`}
      data-testid="status-line"
    >
      {rich && caret && (
        <span data-testid="caret-position">{t('editor.cursor', { line: caret.line, col: caret.col })}</span>
      )}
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
