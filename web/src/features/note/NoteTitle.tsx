// The note's title: a borderless field that grows with its text. Leaving
// it with a new name renames the note; an empty or unchanged name is put
// back.
import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from 'react';
import { useT } from '../../texts';
import { takeTitleKeys } from '../../models/note/titleTypeahead';

interface Props {
  name: string;
  focusNonce: number;
  onRename(name: string): void;
  /** The note cannot be renamed here: the title is shown, not edited. */
  readOnly?: boolean;
}

// The title's type: the field and the probe that tells when it changes size.
const TITLE_TYPE =
  'font-note text-[calc(var(--note-size,15px)*var(--note-zoom,1)*1.9)] leading-tight font-[620] tracking-[-0.018em]';

export function NoteTitle({ name, focusNonce, onRename, readOnly = false }: Props) {
  const t = useT();
  const [text, setText] = useState(name);
  const field = useRef<HTMLTextAreaElement | null>(null);
  const probe = useRef<HTMLSpanElement | null>(null);
  const width = useRef(0);
  // Escape puts the name back; the field is then left without renaming.
  const restoring = useRef(false);
  // Keys typed ahead: the caret goes after them once they show, and the
  // field is left when they ended with Enter.
  const typedAhead = useRef<{ leave: boolean } | null>(null);

  useEffect(() => setText(name), [name]);

  const fit = () => {
    const el = field.current;
    if (!el) return;
    el.style.height = '0px';
    el.style.height = `${el.scrollHeight}px`;
  };
  // The field's first size comes from its observer's first report, after
  // the page's first layout: measured here, a pane that just opened would
  // be laid out once more before its note is asked for.
  const sized = useRef(false);
  useLayoutEffect(() => {
    if (sized.current) fit();
    sized.current = true;
    const typed = typedAhead.current;
    const el = field.current;
    if (!typed || !el) return;
    typedAhead.current = null;
    el.setSelectionRange(el.value.length, el.value.length);
    if (typed.leave) el.blur();
  }, [text]);
  useEffect(() => {
    const el = field.current;
    const type = probe.current;
    if (!el || !type) return;
    // A new width rewraps the text; a new text size (zoom, the size
    // setting, a font arriving) changes the probe's box.
    const observer = new ResizeObserver((entries) => {
      let refit = entries.some((e) => e.target === type);
      const w = el.getBoundingClientRect().width;
      if (Math.abs(w - width.current) >= 0.5) {
        width.current = w;
        refit = true;
      }
      if (refit) fit();
    });
    observer.observe(el);
    observer.observe(type);
    return () => observer.disconnect();
  }, []);

  // Only a new request focuses, not a new name.
  const takeFocus = useEffectEvent(() => {
    const el = field.current;
    if (!el) return;
    el.focus();
    const typed = takeTitleKeys();
    if (!typed) {
      el.select();
      return;
    }
    const next = typed.text === '' ? name : typed.text;
    if (next === text) {
      el.setSelectionRange(next.length, next.length);
      if (typed.done) el.blur();
      return;
    }
    typedAhead.current = { leave: typed.done };
    setText(next);
  });
  useEffect(() => {
    if (focusNonce !== 0) takeFocus();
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
    <div className="relative">
      <span
        ref={probe}
        aria-hidden="true"
        className={`${TITLE_TYPE} pointer-events-none invisible absolute top-0 left-0 whitespace-pre`}
      >
        Mg
      </span>
      <textarea
        ref={field}
        rows={1}
        aria-label={t('editor.noteTitle')}
        placeholder={t('common.untitled')}
        spellCheck={false}
        value={text}
        readOnly={readOnly}
        data-testid="note-title"
        className={`note-title block w-full resize-none overflow-hidden border-0 bg-transparent p-0 ${TITLE_TYPE} text-ink outline-none select-text placeholder:text-faint focus-visible:outline-none`}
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
    </div>
  );
}
