// The active pane's status line: the caret's line and column in the rich
// editor, the history button and the word count.
import type { Editor } from '@tiptap/core';
import { IconHistory } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { countUsage } from '../../ipc/commands';
import { useUiStore } from '../../stores/uiStore';
import { useT } from '../../texts';
import { caretPosition } from './outline';

function useCaret(editor: Editor | null) {
  const [pos, setPos] = useState<{ line: number; col: number } | null>(null);
  useEffect(() => {
    if (!editor) {
      setPos(null);
      return;
    }
    const read = () => !editor.isDestroyed && setPos(caretPosition(editor.state));
    read();
    editor.on('selectionUpdate', read);
    editor.on('update', read);
    return () => {
      editor.off('selectionUpdate', read);
      editor.off('update', read);
    };
  }, [editor]);
  return pos;
}

export function StatusLine({ words, rich, historyRel }: { words: number; rich: Editor | null; historyRel: string | null }) {
  const t = useT();
  const statusEl = useUiStore((s) => s.statusInfoEl);
  const focusMode = useUiStore((s) => s.focusMode);
  const caret = useCaret(rich);
  if (words === 0) return null;
  const line = (
    <span className={`flex items-center gap-2 px-2 text-[11.5px] whitespace-nowrap text-muted tabular-nums ${focusMode ? 'status-float' : ''}`} data-testid="status-line">
      {rich && caret && <span data-testid="caret-position">{t('editor.cursor', { line: caret.line, col: caret.col })}</span>}
      {historyRel && (
        <button
          type="button"
          title={t('history.title')}
          aria-label={t('history.title')}
          className="press flex size-5 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink"
          onClick={() => {
            countUsage('note_history');
            window.dispatchEvent(new CustomEvent('vaskel:show-history', { detail: historyRel }));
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
