// The rich editor of one note: the note's text goes in as `value`, edits
// come out as `onChange` calls (no text: serialising waits until a save
// asks for it through the handle), and `getMarkdown` writes the note back
// with every untouched byte as it was.
import type { AnyExtension, Editor } from '@tiptap/core';
import {
  forwardRef,
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
} from 'react';
import { useLanguage } from '../../texts';
import type { ChangeMarksOptions } from './extensions/changeMarks';
import type { ImageFileDeps } from './extensions/imagePaste';
import { addsOpeningText } from './markdown/keptSource';
import { loadNoteText, noteText, swapNoteText } from './markdown/noteText';
import { takeEditor } from './spareEditor';
import './editor.css';

export interface RichEditorHandle {
  editor: Editor | null;
  /** The whole note (front matter and body) as it is to be saved. */
  getMarkdown(): string;
  /** Replaces the text in place (a reload or a merge); the undo history stays. */
  swap(text: string): void;
  focus(): void;
  /**
   * Takes the caret after the next frame, as `focus` does, unless the
   * keyboard focus moved meanwhile: a key pressed while the note appeared
   * (a panel opened, a field clicked) keeps where it went.
   */
  focusOnAppear(): void;
  /** Whether the editor is loading or swapping text right now (not an edit of the user). */
  isSwapping(): boolean;
}

export interface RichEditorProps {
  /** The whole note text. A value other than the last one loaded or written is loaded afresh. */
  value: string;
  /** Called after every edit the user made (not after loads and swaps). */
  onChange?: () => void;
  /** The vault's note paths, for wiki links. */
  notes?: readonly string[];
  /** The note paths, lower-cased, that links are drawn broken by when the text is loaded. */
  knownNotes?: ReadonlySet<string>;
  editable?: boolean;
  resolveImageSrc?: (src: string) => string;
  /** Where pasted and dropped images go; none, and they are left to the browser. */
  imageFiles?: () => ImageFileDeps | null;
  /** How change marks show an agent; read when the editor is built. */
  changeMarks?: Partial<ChangeMarksOptions>;
  /** Menus, find, decorations: added after the editor's own extensions (read when the editor is built). */
  extensions?: AnyExtension[];
  className?: string;
}

const sameSrc = (src: string) => src;

// Where the editor's view is shown. The view moves in as it was built,
// node views and plugin views included (a spare editor built them while
// the window was idle); the library's own component builds them again on
// every mount, and adds a plugin for the Enter key inside React node views
// on phones, which these editors have neither of.
function EditorHost({ editor, className }: { editor: Editor; className?: string }) {
  const host = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const el = host.current;
    const from = editor.isDestroyed ? null : editor.view.dom.parentNode;
    if (!el || !from) return;
    el.append(...from.childNodes);
    editor.view.updateRoot();
    editor.setOptions({ element: el });
    return () => {
      // Kept outside the page until it is shown again or destroyed.
      const away = document.createElement('div');
      away.append(...el.childNodes);
      if (!editor.isDestroyed) editor.setOptions({ element: away });
    };
  }, [editor]);
  return <div ref={host} className={className} />;
}

// Memoised: the pane renders again as its note turns unsaved and saved
// (on a keystroke's path), and a render here built every extension anew.
export const RichEditor = memo(
  forwardRef<RichEditorHandle, RichEditorProps>(function RichEditor(props, ref) {
    const {
      value,
      onChange,
      notes,
      knownNotes,
      editable = true,
      resolveImageSrc,
      imageFiles,
      changeMarks,
      extensions,
      className,
    } = props;
    const onChangeRef = useRef(onChange);
    onChangeRef.current = onChange;
    const lastText = useRef<string | null>(null);
    const swapping = useRef(false);

    // The extension list is built once per editor; a new image resolver
    // (another base folder) builds a new editor.
    const [held, setHeld] = useState(() => ({
      made: takeEditor(changeMarks, extensions, editable),
      resolver: resolveImageSrc,
    }));
    const { editor, owner } = held.made;
    // What the editor reads of this component, as of this render.
    owner.notes = notes ?? [];
    owner.knownNotes = knownNotes ?? null;
    owner.resolveImageSrc = held.resolver ?? sameSrc;
    owner.imageFiles = imageFiles ?? null;
    owner.onUpdate = (transaction) => {
      if (!swapping.current && !addsOpeningText(transaction)) onChangeRef.current?.();
    };
    useEffect(() => {
      if (held.resolver !== resolveImageSrc)
        setHeld({ made: takeEditor(changeMarks, extensions, editable), resolver: resolveImageSrc });
    }, [held, resolveImageSrc, changeMarks, extensions, editable]);
    // An editor goes a tick after it stops being shown, so that effects run
    // again at once (in development) keep it.
    const shown = useRef(editor);
    shown.current = editor;
    const mounted = useRef(false);
    useEffect(() => {
      mounted.current = true;
      return () => {
        mounted.current = false;
      };
    }, []);
    useEffect(
      () => () => {
        setTimeout(() => {
          if (!mounted.current || shown.current !== editor) editor.destroy();
        }, 0);
      },
      [editor],
    );

    // Loads and swaps are not edits of the user.
    const replace = useCallback(
      (text: string, how: (editor: Editor, text: string) => void) => {
        if (!editor) return;
        swapping.current = true;
        try {
          how(editor, text);
          // What the extensions add to a fresh document (the paragraph after a
          // closing list or table) comes now, as part of the load, not as an
          // edit with the next transaction.
          editor.view.dispatch(editor.state.tr.setMeta('addToHistory', false));
        } finally {
          swapping.current = false;
        }
        lastText.current = text;
      },
      [editor],
    );

    // A rebuilt editor (another base folder) starts empty: it loads the text too.
    const loadedInto = useRef<Editor | null>(null);
    useEffect(() => {
      if (value !== lastText.current || loadedInto.current !== editor)
        replace(value, (e, text) => loadNoteText(e, text, true));
      loadedInto.current = editor;
    }, [editor, value, replace]);

    useEffect(() => {
      if (editor && editor.isEditable !== editable) editor.setEditable(editable, false);
    }, [editor, editable]);

    // What the editor draws in the interface's language (the placeholder)
    // is drawn again when the language changes; the text stays as it is.
    const language = useLanguage((s) => s.language);
    const drawnIn = useRef(language);
    useEffect(() => {
      if (drawnIn.current === language) return;
      drawnIn.current = language;
      if (editor && !editor.isDestroyed) editor.view.dispatch(editor.state.tr.setMeta('addToHistory', false));
    }, [editor, language]);

    useImperativeHandle(
      ref,
      () => ({
        editor,
        getMarkdown() {
          if (!editor) return lastText.current ?? '';
          const text = noteText(editor);
          lastText.current = text;
          return text;
        },
        swap(text: string) {
          replace(text, swapNoteText);
        },
        focus() {
          editor?.commands.focus();
        },
        focusOnAppear() {
          if (!editor) return;
          const was = document.activeElement;
          // Focusing is put off a frame, as the editor's own command does,
          // so that it never runs inside React's commit.
          requestAnimationFrame(() => {
            if (editor.isDestroyed || document.activeElement !== was) return;
            editor.view.focus();
            editor.commands.scrollIntoView();
          });
        },
        isSwapping: () => swapping.current,
      }),
      [editor, replace],
    );

    return <EditorHost editor={editor} className={className} />;
  }),
);
