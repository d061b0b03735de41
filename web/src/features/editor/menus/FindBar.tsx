// The find bar of the rich editor, at the top right of the window.
import { IconArrowDown, IconArrowUp, IconLetterCase, IconReplace, IconX } from '@tabler/icons-react';
import type { Editor } from '@tiptap/core';
import { useEffect, useRef, useState } from 'react';
import { IconButton } from '../../../components/Button';
import { useT } from '../../../texts';
import { findCounts, goToMatch, replaceAllMatches, replaceCurrentMatch, setFindState } from '../extensions/findReplace';
import { finishOpening } from '../markdown/keptSource';

// `canReplace` false (a read-only note): finding only.
export function FindBar({
  editor,
  withReplace,
  canReplace = true,
  onClose,
}: {
  editor: Editor;
  withReplace: boolean;
  canReplace?: boolean;
  onClose: () => void;
}) {
  const t = useT();
  const [query, setQuery] = useState('');
  const [caseSensitive, setCase] = useState(false);
  const [replacing, setReplacing] = useState(withReplace);
  const [replacement, setReplacement] = useState('');
  const [counts, setCounts] = useState(() => findCounts(editor.state));
  const field = useRef<HTMLInputElement | null>(null);

  // Finding and replacing reach the whole note: a long one still opening
  // takes the rest of its text first.
  useEffect(() => finishOpening(editor), [editor]);
  useEffect(() => setReplacing((r) => r || withReplace), [withReplace]);
  useEffect(() => field.current?.focus(), [withReplace]);
  useEffect(() => {
    const update = () => setCounts(findCounts(editor.state));
    editor.on('transaction', update);
    return () => {
      editor.off('transaction', update);
    };
  }, [editor]);

  const close = () => {
    setFindState(editor, { query: '', index: 0 });
    editor.commands.focus();
    onClose();
  };
  const closeRef = useRef(close);
  closeRef.current = close;
  // Escape closes the bar wherever the focus is, before the editor sees it.
  useEffect(() => {
    const onKey = (ev: KeyboardEvent) => {
      if (ev.key !== 'Escape') return;
      ev.preventDefault();
      ev.stopPropagation();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  const change = (q: string, c: boolean) => {
    setQuery(q);
    setCase(c);
    setFindState(editor, { query: q, caseSensitive: c, index: 0 });
  };
  const step = (by: number) => goToMatch(editor, counts.index + by);
  const keys = (ev: React.KeyboardEvent) => {
    if (ev.key === 'Enter') {
      ev.preventDefault();
      step(ev.shiftKey ? -1 : 1);
    }
  };
  const none = counts.count === 0;
  const input =
    'h-7 min-w-0 flex-1 rounded-md border border-line bg-bg px-2 text-[12.5px] text-ink outline-none focus:border-muted';
  return (
    <div
      className="fixed top-3 right-4 z-50 w-[300px] rounded-lg border border-line bg-menu p-1.5 shadow-lg"
      data-testid="find-bar"
    >
      <div className="flex items-center gap-1">
        <input
          ref={field}
          aria-label={t('find.placeholder')}
          placeholder={t('find.placeholder')}
          className={input}
          value={query}
          onChange={(ev) => change(ev.target.value, caseSensitive)}
          onKeyDown={keys}
        />
        <span
          className="min-w-12 text-center text-[11.5px] whitespace-nowrap text-muted tabular-nums"
          data-testid="find-count"
        >
          {query === ''
            ? ''
            : none
              ? t('find.noMatches')
              : t('find.position', { index: counts.index + 1, count: counts.count })}
        </span>
        <IconButton
          small
          label={t('find.case')}
          active={caseSensitive}
          aria-pressed={caseSensitive}
          onClick={() => change(query, !caseSensitive)}
        >
          <IconLetterCase size={14} />
        </IconButton>
        <IconButton small label={t('find.previous')} disabled={none} onClick={() => step(-1)}>
          <IconArrowUp size={14} />
        </IconButton>
        <IconButton small label={t('find.next')} disabled={none} onClick={() => step(1)}>
          <IconArrowDown size={14} />
        </IconButton>
        {canReplace && (
          <IconButton
            small
            label={t('find.replaceMode')}
            active={replacing}
            aria-pressed={replacing}
            onClick={() => setReplacing(!replacing)}
          >
            <IconReplace size={14} />
          </IconButton>
        )}
        <IconButton small label={t('common.close')} onClick={close}>
          <IconX size={14} />
        </IconButton>
      </div>
      {replacing && canReplace && (
        <div className="mt-1 flex items-center gap-1">
          <input
            aria-label={t('find.replaceWith')}
            placeholder={t('find.replaceWith')}
            className={input}
            value={replacement}
            onChange={(ev) => setReplacement(ev.target.value)}
            onKeyDown={keys}
          />
          <button
            type="button"
            disabled={none}
            className="h-7 rounded-md px-2 text-[12px] text-ink hover:bg-hover disabled:opacity-40"
            onClick={() => replaceCurrentMatch(editor, replacement)}
          >
            {t('find.replaceOne')}
          </button>
          <button
            type="button"
            disabled={none}
            className="h-7 rounded-md px-2 text-[12px] text-ink hover:bg-hover disabled:opacity-40"
            onClick={() => replaceAllMatches(editor, replacement)}
          >
            {t('find.replaceAll')}
          </button>
        </div>
      )}
    </div>
  );
}
