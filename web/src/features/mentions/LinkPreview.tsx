// The preview that appears when the pointer rests on a link to another
// note of the vault: the note's folder and its miniature page, drawn as
// text from the note-heads cache the library shares.
import { useEffect, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useVaultStore } from '../../stores/vaultStore';
import { noteRelOfHref } from '../editor/markdown/noteLinks';
import { noteHead } from '../library/noteHeads';
import { NotePreviewCard } from '../library/NotePreviewCard';
import { findNode, parentOf, noteRels, baseName, stripNoteExt } from '../../models/tree/treeModel';
import './linkPreview.css';

export const PREVIEW_DELAY_MS = 350;
const W = 340;
const H = 230;

// The note's head from the cache, fetched when missing or older than the note.
function headOf(rel: string): Promise<string | null> {
  const node = findNode(useVaultStore.getState().tree, rel);
  return noteHead(rel, node?.modifiedMs ?? 0);
}

// The preview's place in the window, from the link's box.
export function previewPosition(
  link: { left: number; top: number; bottom: number },
  win: { width: number; height: number },
) {
  const left = Math.min(Math.max(8, link.left), win.width - W - 8);
  let top = link.bottom + 8;
  if (top + H > win.height - 8) top = Math.max(8, link.top - H - 8);
  return { left, top };
}

// The note a link under the pointer previews: a relative link to an
// existing note of the tree other than the pane's own.
export function previewTarget(href: string, own: string | null, rels: ReadonlySet<string>): string | null {
  if (!href || href.startsWith('#') || /^[a-z][a-z0-9+.-]*:/i.test(href)) return null;
  const rel = noteRelOfHref(href);
  if (!rel) return null;
  const lower = rel.toLowerCase();
  if (own && own.toLowerCase() === lower) return null;
  for (const r of rels) if (r.toLowerCase() === lower) return r;
  return null;
}

interface Shown {
  rel: string;
  text: string;
  left: number;
  top: number;
}

export function useLinkPreviews(
  scroller: RefObject<HTMLElement | null>,
  enabled: boolean,
  own: string | null,
): Shown | null {
  const [shown, setShown] = useState<Shown | null>(null);
  useEffect(() => {
    const el = scroller.current;
    if (!enabled || !el) return;
    let current: Element | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let live = true;
    const hide = () => {
      clearTimeout(timer);
      timer = undefined;
      current = null;
      setShown(null);
    };
    const over = (ev: PointerEvent) => {
      const link = (ev.target as Element | null)?.closest?.('a[href]') ?? null;
      if (link && link === current) return;
      hide();
      if (!link || !el.contains(link) || ev.buttons !== 0) return;
      const rel = previewTarget(link.getAttribute('href') ?? '', own, noteRels(useVaultStore.getState().tree));
      if (!rel) return;
      current = link;
      timer = setTimeout(async () => {
        const text = await headOf(rel);
        if (!live || current !== link || !link.isConnected || text === null) return;
        const box = link.getBoundingClientRect();
        setShown({ rel, text, ...previewPosition(box, { width: window.innerWidth, height: window.innerHeight }) });
      }, PREVIEW_DELAY_MS);
    };
    el.addEventListener('pointerover', over);
    el.addEventListener('pointerleave', hide);
    el.addEventListener('scroll', hide, { passive: true });
    el.addEventListener('pointerdown', hide);
    el.addEventListener('keydown', hide);
    return () => {
      live = false;
      hide();
      el.removeEventListener('pointerover', over);
      el.removeEventListener('pointerleave', hide);
      el.removeEventListener('scroll', hide);
      el.removeEventListener('pointerdown', hide);
      el.removeEventListener('keydown', hide);
    };
  }, [scroller, enabled, own]);
  return enabled ? shown : null;
}

export function LinkPreview({ preview }: { preview: Shown }) {
  const folder = parentOf(preview.rel);
  return createPortal(
    <div
      className="link-preview"
      style={{ left: preview.left, top: preview.top }}
      data-testid="link-preview"
      data-rel={preview.rel}
    >
      <NotePreviewCard
        title={stripNoteExt(baseName(preview.rel))}
        text={preview.text}
        padding={16}
        ready
        scale={0.78}
        above={folder ? <div className="link-preview-path">{folder}</div> : undefined}
      />
    </div>,
    document.body,
  );
}
