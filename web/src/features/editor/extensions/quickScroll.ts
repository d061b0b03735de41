// Bringing the caret into view after a keystroke, the cheap way when
// nothing has to move. The editor's own walk measures the box and the style
// of every element from the caret to the page, some twenty in a note pane,
// on every key. Only an element that can scroll can be moved, so the caret
// is checked against those alone; when one of them (or the window) would
// have to move, the editor's own walk runs as before and does it.
import { Extension } from '@tiptap/core';
import { NodeSelection, Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

type Sides = number | { top: number; right: number; bottom: number; left: number };
interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const side = (value: Sides, which: 'top' | 'right' | 'bottom' | 'left') =>
  typeof value === 'number' ? value : value[which];

function outside(rect: Box, box: Box, threshold: Sides): boolean {
  return (
    rect.top < box.top + side(threshold, 'top') ||
    rect.bottom > box.bottom - side(threshold, 'bottom') ||
    rect.left < box.left + side(threshold, 'left') ||
    rect.right > box.right - side(threshold, 'right')
  );
}

// The box an element scrolls its content in, as the editor measures it (no scrollbar, scaled).
function scrollBox(el: Element): Box {
  const rect = el.getBoundingClientRect();
  const html = el as HTMLElement;
  const scaleX = rect.width / html.offsetWidth || 1;
  const scaleY = rect.height / html.offsetHeight || 1;
  return {
    left: rect.left,
    right: rect.left + el.clientWidth * scaleX,
    top: rect.top,
    bottom: rect.top + el.clientHeight * scaleY,
  };
}

function windowBox(doc: Document): Box {
  const vp = doc.defaultView?.visualViewport;
  if (vp) return { left: 0, right: vp.width, top: 0, bottom: vp.height };
  return { left: 0, right: doc.documentElement.clientWidth, top: 0, bottom: doc.documentElement.clientHeight };
}

/** Whether the caret is in view already, so that nothing would scroll; false leaves it to the editor. */
export function caretInView(view: EditorView): boolean {
  const sel = view.state.selection;
  if (sel instanceof NodeSelection) return false;
  const focus = view.dom.ownerDocument.getSelection()?.focusNode;
  if (!focus) return false;
  let rect: Box;
  try {
    rect = view.coordsAtPos(sel.head, 1);
  } catch {
    return false;
  }
  const threshold = (view.someProp('scrollThreshold') as Sides | undefined) || 0;
  const doc = view.dom.ownerDocument;
  // Every ancestor, a superset of the ones the editor's walk visits.
  for (let el = focus.nodeType === 1 ? (focus as Element) : focus.parentElement; el; el = el.parentElement) {
    if (el === doc.body || el === doc.documentElement) break;
    const scrolls = el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth;
    if (scrolls && outside(rect, scrollBox(el), threshold)) return false;
  }
  return !outside(rect, windowBox(doc), threshold);
}

export const QuickScroll = Extension.create({
  name: 'quickScroll',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('quickScroll'),
        props: { handleScrollToSelection: (view) => caretInView(view) },
      }),
    ];
  },
});
