// The note-link picker opened from the "/" menu: a search over the vault's
// notes, then the chosen note's headings, and a link in place of the
// trigger text.
import { IconFileText, IconHash } from '@tabler/icons-react';
import type { Editor } from '@tiptap/core';
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { commandClient } from '../../../ipc/commands';
import { useT } from '../../../texts';
import { insertNoteLink, noteHeadings, pickerCandidates, pickerRow } from './notePicker';

export interface PickerRequest {
  from: number;
  to: number;
  top: number;
  left: number;
  /** Where the panel ends when it opens above the caret. */
  above: number | null;
}

interface NoteLinkPickerProps {
  editor: Editor;
  request: PickerRequest;
  notes: readonly string[];
  recent: readonly string[];
  current: string | null;
  onClose(): void;
}

export function NoteLinkPicker({ editor, request, notes, recent, current, onClose }: NoteLinkPickerProps) {
  const t = useT();
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<{ rel: string; headings: string[] } | null>(null);
  const [selected, setSelected] = useState(0);
  const field = useRef<HTMLInputElement | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const reading = useRef(0);

  const rels = useMemo(() => pickerCandidates(notes, recent, current, query), [notes, recent, current, query]);
  const count = chosen ? chosen.headings.length + 1 : rels.length;

  useEffect(() => field.current?.focus(), []);
  useEffect(() => setSelected(0), [query, chosen]);
  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  // The editor takes the focus at once (the editor's own focus waits a
  // frame), so a key typed right after picking is not lost.
  const backToEditor = () => {
    if (!editor.isDestroyed) editor.view.focus();
    onClose();
  };

  const link = (rel: string, heading: string | null) => {
    if (!editor.isDestroyed) insertNoteLink(editor, request, rel, heading);
    backToEditor();
  };

  const choose = async (rel: string) => {
    const mine = ++reading.current;
    let headings: string[] = [];
    try {
      headings = noteHeadings(await commandClient.readNote(rel));
    } catch {
      // Read as a note without headings.
    }
    if (mine !== reading.current || editor.isDestroyed) return;
    if (headings.length === 0) link(rel, null);
    else {
      setQuery('');
      setChosen({ rel, headings });
    }
  };

  const pick = (i: number) => {
    if (chosen) link(chosen.rel, i === 0 ? null : chosen.headings[i - 1]);
    else if (rels[i]) void choose(rels[i]);
  };

  const onKey = (ev: React.KeyboardEvent) => {
    if (ev.nativeEvent.isComposing) return;
    if (ev.key === 'ArrowDown' && count) setSelected((i) => (i + 1) % count);
    else if (ev.key === 'ArrowUp' && count) setSelected((i) => (i - 1 + count) % count);
    else if (ev.key === 'Enter') pick(selected);
    else if (ev.key === 'Escape') {
      if (chosen) setChosen(null);
      else backToEditor();
    } else return;
    ev.preventDefault();
    ev.stopPropagation();
  };

  const rowClass = (i: number) =>
    `flex h-8 cursor-pointer items-center gap-2 rounded-md px-2 text-[13px] text-ink ${i === selected ? 'bg-hover' : ''}`;

  return createPortal(
    <div
      data-testid="note-link-picker"
      className="fixed z-50 w-[268px] rounded-lg border border-line bg-menu p-1 shadow-lg"
      style={
        request.above === null
          ? { top: request.top, left: request.left }
          : { bottom: window.innerHeight - request.above, left: request.left, maxHeight: request.above - 12 }
      }
    >
      <input
        ref={field}
        value={query}
        placeholder={t('editor.linkToNote')}
        aria-label={t('editor.linkToNote')}
        className="mb-1 h-8 w-full rounded-md border border-line bg-bg px-2 text-[13px] text-ink outline-none focus:border-muted"
        onChange={(ev) => setQuery(ev.target.value)}
        onKeyDown={onKey}
        onBlur={onClose}
      />
      <div ref={list} role="listbox" className="max-h-[240px] overflow-y-auto">
        {chosen ? (
          [t('editor.wholeNote'), ...chosen.headings].map((label, i) => (
            <div
              key={i}
              role="option"
              aria-selected={i === selected}
              className={rowClass(i)}
              onMouseEnter={() => setSelected(i)}
              onMouseDown={(ev) => {
                ev.preventDefault();
                pick(i);
              }}
            >
              {i === 0 ? (
                <IconFileText size={15} className="shrink-0 text-muted" />
              ) : (
                <IconHash size={15} className="shrink-0 text-muted" />
              )}
              <span className="truncate">{label}</span>
            </div>
          ))
        ) : rels.length === 0 ? (
          <div className="px-2 py-1.5 text-[12.5px] text-muted">
            {t('editor.noNotesMatch', { query: query.trim() })}
          </div>
        ) : (
          rels.map((rel, i) => {
            const { name, folder } = pickerRow(rel);
            return (
              <div
                key={rel}
                role="option"
                aria-selected={i === selected}
                data-rel={rel}
                className={rowClass(i)}
                onMouseEnter={() => setSelected(i)}
                onMouseDown={(ev) => {
                  ev.preventDefault();
                  pick(i);
                }}
              >
                <IconFileText size={15} className="shrink-0 text-muted" />
                <span className="min-w-0 flex-1 truncate">{name}</span>
                {folder && (
                  <span className="ml-2 max-w-[45%] shrink-0 truncate text-[11.5px] text-faint">{folder}</span>
                )}
              </div>
            );
          })
        )}
      </div>
    </div>,
    document.body,
  );
}
