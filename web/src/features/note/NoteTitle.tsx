// The note's title: a borderless field that grows with its text. Leaving
// it with a new name renames the note; an empty or unchanged name is put
// back.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useT } from '../../texts';

interface Props {
  name: string;
  focusNonce: number;
  onRename(name: string): void;
  /** The note cannot be renamed here: the title is shown, not edited. */
  readOnly?: boolean;
}

export function NoteTitle({ name, focusNonce, onRename, readOnly = false }: Props) {
  const t = useT();
  const [text, setText] = useState(name);
  const field = useRef<HTMLTextAreaElement | null>(null);
  const width = useRef(0);
  // Escape puts the name back; the field is then left without renaming.
  const restoring = useRef(false);

  useEffect(() => setText(name), [name]);

  const fit = () => {
    const el = field.current;
    if (!el) return;
    el.style.height = '0px';
    el.style.height = `${el.scrollHeight}px`;
  };
  useLayoutEffect(fit, [text]);
  useEffect(() => {
    const el = field.current;
    if (!el) return;
    const observer = new ResizeObserver(([entry]) => {
      const w = entry.contentRect.width;
      if (Math.abs(w - width.current) < 0.5) return;
      width.current = w;
      fit();
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (focusNonce === 0) return;
    field.current?.focus();
    field.current?.select();
  }, [focusNonce]);

  const commit = () => {
    if (restoring.current) {
      restoring.current = false;
      return;
    }
    const next = text.trim();
    if (readOnly || next === '' || next === name) setText(name);
    else onRename(next);
  };

  return (
    <textarea
      ref={field}
      rows={1}
      aria-label={t('editor.noteTitle')}
      placeholder={t('common.untitled')}
      spellCheck={false}
      value={text}
      readOnly={readOnly}
      data-testid="note-title"
      className="note-title block w-full resize-none overflow-hidden border-0 bg-transparent p-0 font-note text-[calc(var(--note-size,15px)*var(--note-zoom,1)*1.9)] leading-tight font-[620] tracking-[-0.018em] text-ink outline-none select-text placeholder:text-faint focus-visible:outline-none"
      onChange={(ev) => setText(ev.target.value.replace(/[\r\n]+/g, ' '))}
      onKeyDown={(ev) => {
        if (ev.key === 'Enter') {
          ev.preventDefault();
          ev.currentTarget.blur();
        } else if (ev.key === 'Escape') {
          ev.preventDefault();
          restoring.current = true;
          setText(name);
          ev.currentTarget.blur();
        }
      }}
      onBlur={commit}
    />
  );
}
