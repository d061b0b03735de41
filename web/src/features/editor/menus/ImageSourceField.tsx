// A click on an image opens its Markdown below it, to change the alt text,
// the title or the source in place. Enter or leaving the field applies once;
// Escape, another click in the editor, an edit or another note close it.
import type { Editor } from '@tiptap/core';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useT } from '../../../texts';
import { imageMarkdown, readImageField } from '../nodes/image';

interface Open {
  pos: number;
  text: string;
  shown: string;
}

const MIN_WIDTH = 260;

/** The field's text applied to the image at `pos`: true when the image changed. */
export function applyImageField(editor: Editor, pos: number, text: string, shown: string): boolean {
  const read = readImageField(text);
  const node = editor.state.doc.nodeAt(pos);
  if (!read || node?.type.name !== 'image') return false;
  const attrs = { ...node.attrs, alt: read.alt, title: read.title?.trim() ? read.title : null };
  if (read.src !== shown) Object.assign(attrs, { src: read.src, vaultSrc: null });
  editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, undefined, attrs));
  return true;
}

export function ImageSourceField({ editor }: { editor: Editor }) {
  const t = useT();
  const [open, setOpen] = useState<Open | null>(null);
  const [place, setPlace] = useState<{ top: number; left: number; width: number } | null>(null);
  const input = useRef<HTMLInputElement | null>(null);
  const done = useRef(false);

  // Closed without applying: what the field showed may no longer be there.
  const close = () => {
    done.current = true;
    setOpen(null);
  };

  useEffect(() => {
    const view = editor.view;
    const onClick = (ev: MouseEvent) => {
      const img = (ev.target as Element | null)?.closest?.('img');
      if (!img || !view.dom.contains(img)) {
        close();
        return;
      }
      const pos = view.posAtDOM(img, 0);
      const node = view.state.doc.nodeAt(pos);
      if (node?.type.name !== 'image') return;
      done.current = false;
      setOpen({ pos, text: imageMarkdown(node.attrs), shown: String(node.attrs.vaultSrc || node.attrs.src || '') });
    };
    const onTransaction = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      if (transaction.docChanged) close();
    };
    view.dom.addEventListener('click', onClick);
    editor.on('transaction', onTransaction);
    return () => {
      view.dom.removeEventListener('click', onClick);
      editor.off('transaction', onTransaction);
    };
  }, [editor]);

  // Below the image, as wide as it (at least 260 px, at most the pane).
  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    const measure = () => {
      const img = editor.view.nodeDOM(open.pos) as HTMLElement | null;
      const el = img?.tagName === 'IMG' ? img : img?.querySelector?.('img');
      if (!el) return;
      const box = el.getBoundingClientRect();
      const pane = editor.view.dom.closest('.page-scroll')?.getBoundingClientRect();
      const paneLeft = pane?.left ?? 0;
      const paneWidth = pane?.width ?? window.innerWidth;
      const width = Math.min(Math.max(box.width, MIN_WIDTH), paneWidth);
      const left = Math.max(box.left, paneLeft);
      setPlace({ top: box.bottom + 6, left: Math.min(left, paneLeft + paneWidth - width), width });
    };
    measure();
    window.addEventListener('scroll', measure, true);
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('scroll', measure, true);
      window.removeEventListener('resize', measure);
    };
  }, [editor, open]);

  // Focused with the alt text selected.
  useEffect(() => {
    const el = input.current;
    if (!open || !place || !el || document.activeElement === el) return;
    el.focus();
    const cut = open.text.indexOf('](');
    el.setSelectionRange(2, cut >= 0 ? cut : open.text.length);
    // The alt text is at the start; a long source would scroll it away.
    el.scrollLeft = 0;
  }, [open, place]);

  if (!open || !place) return null;
  const apply = (text: string) => {
    if (done.current) return;
    done.current = true;
    setOpen(null);
    applyImageField(editor, open.pos, text, open.shown);
    editor.commands.focus();
  };
  return createPortal(
    <div
      className="image-source-field fixed z-40 rounded-md border border-line bg-menu p-1.5 shadow-lg"
      style={{ top: place.top, left: place.left, width: place.width }}
      data-testid="image-source-field"
    >
      <input
        ref={input}
        aria-label={t('editor.imageSource')}
        className="h-7 w-full rounded border border-line bg-bg px-2 font-mono text-[12px] text-ink outline-none"
        defaultValue={open.text}
        spellCheck={false}
        onKeyDown={(ev) => {
          if (ev.key === 'Enter') {
            ev.preventDefault();
            apply(ev.currentTarget.value);
          } else if (ev.key === 'Escape') {
            ev.preventDefault();
            ev.stopPropagation();
            close();
            editor.commands.focus();
          }
        }}
        onBlur={(ev) => apply(ev.currentTarget.value)}
      />
      <div className="px-1 pt-1 text-[11px] text-muted">{t('editor.imageSourceHint')}</div>
    </div>,
    document.body,
  );
}
