// Around images: the title as a caption under the image, a double click
// for the full-size view, and a grip on the right edge that drags the
// width (stored on save as an image element with a width).
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { Decoration, DecorationSet, refreshDecorations } from './changedRanges';
import { t } from '../../../texts';
import './blockTools.css';

export const MIN_IMAGE_WIDTH = 80;
const LIGHTBOX_FADE_MS = 140;

/** The width a drag ends at: rounded, at least 80 px, at most the editor's width (never under 80). */
export function clampWidth(width: number, editorWidth: number): number {
  return Math.round(Math.min(Math.max(width, MIN_IMAGE_WIDTH), Math.max(MIN_IMAGE_WIDTH, editorWidth)));
}

function captions(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== 'image') return !node.isTextblock;
    const title = String(node.attrs.title ?? '');
    if (title) {
      out.push(
        Decoration.widget(
          pos + node.nodeSize,
          () => {
            const el = document.createElement('div');
            el.className = 'image-caption';
            el.contentEditable = 'false';
            el.textContent = title;
            return el;
          },
          { side: -1, key: `caption:${title}`, ignoreSelection: true },
        ),
      );
    }
    return false;
  });
  return out;
}

/**
 * The `left` and `top` that put an absolutely placed element at a point of
 * the window, in its offset parent's coordinates. The editor's parent is
 * left as it is styled: making it a positioning container would move the
 * editor's other floating menus.
 */
export function placeAt(el: HTMLElement, x: number, y: number): { left: number; top: number } {
  const parent = el.offsetParent as HTMLElement | null;
  if (!parent || parent === document.body || parent === document.documentElement) {
    return { left: x + window.scrollX, top: y + window.scrollY };
  }
  const origin = parent.getBoundingClientRect();
  return {
    left: x - origin.left - parent.clientLeft + parent.scrollLeft,
    top: y - origin.top - parent.clientTop + parent.scrollTop,
  };
}

/** The position of the image node an `img` element of the editor draws, or -1. */
function imagePos(view: EditorView, img: HTMLImageElement): number {
  let pos: number;
  try {
    pos = view.posAtDOM(img, 0);
  } catch {
    return -1;
  }
  for (const p of [pos, pos - 1]) {
    if (p >= 0 && view.state.doc.nodeAt(p)?.type.name === 'image' && view.nodeDOM(p) === img) return p;
  }
  return -1;
}

/** The full-size view of an image of the editor, with the source it draws now. */
export function openLightbox(img: HTMLImageElement) {
  const box = document.createElement('div');
  box.className = 'image-lightbox';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-label', img.alt || t('editor.image.view'));
  const big = document.createElement('img');
  big.src = img.currentSrc || img.src;
  big.alt = img.alt;
  box.append(big);
  const close = () => {
    window.removeEventListener('keydown', onKey, true);
    box.dataset.open = 'false';
    setTimeout(() => box.remove(), LIGHTBOX_FADE_MS);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    close();
  };
  box.addEventListener('click', close);
  window.addEventListener('keydown', onKey, true);
  document.body.append(box);
  requestAnimationFrame(() => (box.dataset.open = 'true'));
}

class ImageGrip {
  private readonly grip = document.createElement('div');
  private img: HTMLImageElement | null = null;
  private drag: { pos: number; startX: number; startWidth: number; width: number } | null = null;

  constructor(private readonly view: EditorView) {
    this.grip.className = 'image-grip';
    this.grip.title = t('editor.image.resize');
    this.grip.dataset.shown = 'false';
    view.dom.parentElement?.append(this.grip);
    view.dom.addEventListener('pointermove', this.onHover);
    view.dom.addEventListener('pointerleave', this.onLeave);
    this.grip.addEventListener('pointerdown', this.onDown);
    this.grip.addEventListener('pointermove', this.onMove);
    this.grip.addEventListener('pointerup', this.onUp);
    this.grip.addEventListener('pointercancel', this.onUp);
    this.grip.addEventListener('dblclick', this.onReset);
  }

  private readonly onHover = (e: PointerEvent) => {
    if (this.drag) return;
    const target = e.target as HTMLElement;
    const img = target instanceof HTMLImageElement && this.view.dom.contains(target) ? target : null;
    const pos = img ? imagePos(this.view, img) : -1;
    const node = pos >= 0 ? this.view.state.doc.nodeAt(pos) : null;
    if (!img || !node || node.attrs.uploading || !this.view.editable) {
      this.hide();
      return;
    }
    this.img = img;
    this.place();
  };

  private readonly onLeave = (e: PointerEvent) => {
    if (!this.drag && e.relatedTarget !== this.grip) this.hide();
  };

  private hide() {
    this.img = null;
    this.grip.dataset.shown = 'false';
  }

  /** 6 by 40 px, centred on the image's height, 12 px inside its right edge. */
  place() {
    if (!this.img || !this.img.isConnected) return this.hide();
    // Shown first: a hidden element has no offset parent to measure from.
    this.grip.dataset.shown = 'true';
    const box = this.img.getBoundingClientRect();
    const { left, top } = placeAt(this.grip, box.right - 12 - 6, box.top + box.height / 2 - 20);
    Object.assign(this.grip.style, { left: `${left}px`, top: `${top}px` });
  }

  private readonly onDown = (e: PointerEvent) => {
    if (!this.img || e.button !== 0) return;
    const pos = imagePos(this.view, this.img);
    if (pos < 0) return;
    e.preventDefault();
    this.grip.setPointerCapture?.(e.pointerId);
    const startWidth = Math.round(this.img.getBoundingClientRect().width);
    this.drag = { pos, startX: e.clientX, startWidth, width: startWidth };
  };

  private readonly onMove = (e: PointerEvent) => {
    if (!this.drag || !this.img) return;
    this.drag.width = clampWidth(this.drag.startWidth + e.clientX - this.drag.startX, this.view.dom.clientWidth);
    this.img.style.width = `${this.drag.width}px`;
    this.img.style.height = 'auto';
    this.place();
  };

  private readonly onUp = () => {
    const drag = this.drag;
    this.drag = null;
    if (!drag) return;
    if (this.img) {
      this.img.style.width = '';
      this.img.style.height = '';
    }
    const node = this.view.state.doc.nodeAt(drag.pos);
    if (!node || node.type.name !== 'image' || Math.abs(drag.width - drag.startWidth) < 1) return;
    this.view.dispatch(
      this.view.state.tr.setNodeMarkup(drag.pos, null, { ...node.attrs, width: drag.width, height: null }),
    );
  };

  private readonly onReset = (e: MouseEvent) => {
    e.preventDefault();
    if (!this.img) return;
    const pos = imagePos(this.view, this.img);
    const node = pos >= 0 ? this.view.state.doc.nodeAt(pos) : null;
    if (!node || node.attrs.width == null) return;
    this.view.dispatch(this.view.state.tr.setNodeMarkup(pos, null, { ...node.attrs, width: null, height: null }));
  };

  update() {
    if (this.img && !this.img.isConnected) this.hide();
    else if (this.img) this.place();
  }

  destroy() {
    this.view.dom.removeEventListener('pointermove', this.onHover);
    this.view.dom.removeEventListener('pointerleave', this.onLeave);
    this.grip.remove();
  }
}

export const ImageExtras = Extension.create({
  name: 'imageExtras',

  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: new PluginKey('imageExtras'),
        state: {
          init: (_c, state) => DecorationSet.create(state.doc, captions(state.doc, 0, state.doc.content.size)),
          apply: (tr, old) => refreshDecorations(old, tr, captions),
        },
        view: (view) => new ImageGrip(view),
        props: {
          decorations(state) {
            return this.getState(state);
          },
          handleDOMEvents: {
            dblclick: (view, e) => {
              const img = e.target;
              if (!(img instanceof HTMLImageElement) || !view.dom.contains(img)) return false;
              e.preventDefault();
              openLightbox(img);
              return true;
            },
          },
        },
      }),
    ];
  },
});
