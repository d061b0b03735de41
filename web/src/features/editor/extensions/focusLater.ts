// The editor's focus command, as the library has it, except that the focus
// it takes on the next frame yields to a field that took the focus since it
// was asked for. A busy machine can leave frames out for a tenth of a
// second; a key pressed in that time (Escape out of find, then the search
// panel's key) must leave the caret where that key put it.
import {
  Extension,
  isAndroid,
  isiOS,
  isSafari,
  isTextSelection,
  resolveFocusPosition,
  type FocusPosition,
} from '@tiptap/core';

// Whether `now` is an element that took the focus after `asked` held it:
// nothing focused (the body, or a field that was removed) is no taker.
export function focusTakenSince(asked: Element | null, now: Element | null, editorDom: Element): boolean {
  return !!now && now !== asked && now !== now.ownerDocument.body && !editorDom.contains(now);
}

export const FocusLater = Extension.create({
  name: 'focusLater',

  addCommands() {
    return {
      focus:
        (position: FocusPosition = null, options: { scrollIntoView?: boolean } = {}) =>
        ({ editor, view, tr, dispatch }) => {
          const scroll = options?.scrollIntoView ?? true;
          const delayedFocus = () => {
            if (isiOS() || isAndroid()) view.dom.focus();
            if (isSafari() && !isiOS() && !isAndroid()) view.dom.focus({ preventScroll: true });
            // After the focus above, which the editor's own element holds.
            const asked = view.dom.ownerDocument.activeElement;
            requestAnimationFrame(() => {
              if (editor.isDestroyed || focusTakenSince(asked, view.dom.ownerDocument.activeElement, view.dom)) return;
              view.focus();
              if (scroll) editor.commands.scrollIntoView();
            });
          };
          try {
            if ((view.hasFocus() && position === null) || position === false) return true;
          } catch {
            return false;
          }
          if (dispatch && position === null && !isTextSelection(editor.state.selection)) {
            delayedFocus();
            return true;
          }
          const selection = resolveFocusPosition(tr.doc, position) || editor.state.selection;
          const same = editor.state.selection.eq(selection);
          if (dispatch) {
            if (!same) tr.setSelection(selection);
            if (same && tr.storedMarks) tr.setStoredMarks(tr.storedMarks);
            delayedFocus();
          }
          return true;
        },
    };
  },
});
