// The note as its plain Markdown, front matter included: CodeMirror with
// its Markdown language, the program's own theme and highlight style. The
// note pane decides what text it shows and what happens with the edits.
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { markdown } from '@codemirror/lang-markdown';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { search, searchKeymap } from '@codemirror/search';
import { Annotation, Compartment, EditorState } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  keymap,
  type Command,
  type KeyBinding,
} from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef } from 'react';
import { lookup, useLanguage, type Language, type TextKey } from '../../texts';
import type { NoteEditor, NoteEditorProps } from './noteEditor';

// The search panel's words in the interface language: the words of the rich
// editor's find bar where it has them.
export function searchPhrases(language: Language): Record<string, string> {
  if (language === 'en') return {};
  const t = (key: TextKey) => lookup(language, key);
  return {
    Find: t('find.placeholder'),
    Replace: t('find.replaceWith'),
    next: t('find.next'),
    previous: t('find.previous'),
    'match case': t('find.case'),
    replace: t('find.replaceOne'),
    'replace all': t('find.replaceAll'),
    close: t('common.close'),
    all: '全部',
    regexp: '正则',
    'by word': '全词',
    'Go to line': '跳到行',
    go: '跳转',
    'current match': '当前匹配',
    'on line': '在行',
    'replaced match on line $': '已替换第 $ 行的匹配',
    'replaced $ matches': '已替换 $ 处匹配',
  };
}

// Marks the pane's own replacements, which are no edits of the user.
const fromOutside = Annotation.define<boolean>();

const theme = EditorView.theme({
  '&': {
    height: '100%',
    backgroundColor: 'transparent',
    color: 'var(--ink)',
    fontFamily: "'Fira Code', ui-monospace, SFMono-Regular, Menlo, monospace",
    fontSize: '13px',
  },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { overflow: 'visible', fontFamily: 'inherit', lineHeight: '1.5rem' },
  '.cm-content': { minHeight: 'calc(100vh - 190px)', padding: '0 0 5rem 0', caretColor: 'var(--ink)' },
  '.cm-line': { padding: '0' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--ink)' },
  '.cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground': {
    backgroundColor: 'var(--active)',
  },
  '.cm-activeLine': { backgroundColor: 'color-mix(in srgb, var(--hover) 55%, transparent)' },
  // Only the editor being typed in marks its line; the panes beside stay quiet.
  '&:not(.cm-focused) .cm-activeLine': { backgroundColor: 'transparent' },
  '.cm-panels': { backgroundColor: 'var(--panel)', color: 'var(--ink)', borderColor: 'var(--line)' },
  '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--line)', marginBottom: '8px' },
  // The search panel in the look of the rest of the window.
  '.cm-panel.cm-search': {
    padding: '8px 28px 8px 8px',
    fontFamily: 'var(--font-sans)',
    fontSize: '12px',
    color: 'var(--muted)',
  },
  '.cm-panel.cm-search label': {
    display: 'inline-flex',
    alignItems: 'center',
    gap: '4px',
    fontSize: '12px',
    marginRight: '8px',
  },
  '.cm-panel.cm-search input[type=checkbox]': { accentColor: 'var(--accent)', margin: '0' },
  '.cm-textfield': {
    font: 'inherit',
    fontSize: '12px',
    color: 'var(--ink)',
    backgroundColor: 'var(--bg)',
    border: '1px solid var(--line)',
    borderRadius: '6px',
    padding: '3px 8px',
    margin: '3px 6px 3px 0',
    outline: 'none',
  },
  '.cm-textfield:focus': { borderColor: 'var(--muted)' },
  '.cm-button': {
    font: 'inherit',
    fontSize: '12px',
    color: 'var(--ink)',
    backgroundImage: 'none',
    backgroundColor: 'transparent',
    border: '1px solid var(--line)',
    borderRadius: '6px',
    padding: '3px 9px',
    margin: '3px 4px 3px 0',
  },
  '.cm-button:hover': { backgroundColor: 'var(--hover)' },
  '.cm-button:active': { backgroundImage: 'none', backgroundColor: 'var(--active)' },
  '.cm-panel.cm-search [name=close]': {
    color: 'var(--muted)',
    fontSize: '16px',
    top: '6px',
    right: '8px',
    cursor: 'pointer',
  },
  '.cm-searchMatch': { backgroundColor: 'color-mix(in srgb, var(--accent) 25%, transparent)' },
  '.cm-searchMatch-selected': { backgroundColor: 'color-mix(in srgb, var(--accent) 45%, transparent)' },
});

const highlight = HighlightStyle.define([
  { tag: tags.heading, color: 'var(--ink)', fontWeight: '700' },
  { tag: tags.strong, color: 'var(--ink)', fontWeight: '700' },
  { tag: tags.emphasis, color: 'var(--ink)', fontStyle: 'italic' },
  { tag: [tags.link, tags.url], color: 'var(--muted)', textDecoration: 'underline' },
  { tag: [tags.monospace, tags.string], color: 'var(--muted)' },
  { tag: [tags.meta, tags.punctuation, tags.processingInstruction, tags.quote], color: 'var(--faint)' },
]);

// A note written with CR LF throughout keeps CR LF, Enter included; any
// other note splits at LF alone, so a stray CR stays in its line and every
// byte comes back as it was.
export function lineSeparatorFor(text: string): string {
  return text.includes('\r\n') && !/(^|[^\r])\n/.test(text) ? '\r\n' : '\n';
}

// Keys the window keeps for itself (Back, Forward, split, the search
// panel) even while the editor has the focus.
const WINDOW_KEYS = new Set(['Mod-[', 'Mod-]', 'Shift-Mod-\\', 'Shift-Mod-k']);

// With Shift held a letter normally arrives in upper case; in lower case
// (Caps Lock on) the editor's key bindings would read Ctrl+Shift+F as
// Ctrl+F and open the search instead of the window's focus mode, or
// Ctrl+Shift+Z as undo. The bindings pass such keys on to the window.
let shiftedLowerCase = false;
const watchShiftedLetters = EditorView.domEventObservers({
  keydown: (ev) => {
    shiftedLowerCase = (ev.ctrlKey || ev.metaKey) && ev.shiftKey && !ev.altKey && /^[a-z]$/.test(ev.key);
  },
});
const unlessShiftedLowerCase = (run: Command | undefined) =>
  run && ((view: EditorView) => !shiftedLowerCase && run(view));

const editorKeys: KeyBinding[] = [...defaultKeymap, ...historyKeymap, ...searchKeymap]
  .filter((b) => !b.key || !WINDOW_KEYS.has(b.key))
  .map((b) => ({ ...b, run: unlessShiftedLowerCase(b.run), shift: unlessShiftedLowerCase(b.shift) }));

// The smallest replacement that turns `doc` into `text`: the caret and the
// undo history stay meaningful, and a 1 MB note is not re-laid out whole.
export function minimalChange(old: string, text: string): { from: number; to: number; insert: string } | null {
  if (old === text) return null;
  let start = 0;
  const max = Math.min(old.length, text.length);
  while (start < max && old.charCodeAt(start) === text.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && old.charCodeAt(old.length - 1 - end) === text.charCodeAt(text.length - 1 - end)) end++;
  return { from: start, to: old.length - end, insert: text.slice(start, text.length - end) };
}

const editability = (readOnly: boolean) => [EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)];
const separatorOf = (state: EditorState) => state.facet(EditorState.lineSeparator) ?? '\n';

const MarkdownSourceEditor = forwardRef<NoteEditor, NoteEditorProps>(function MarkdownSourceEditor(
  { value, onChange, autoFocus = true, readOnly = false },
  ref,
) {
  const host = useRef<HTMLDivElement | null>(null);
  const view = useRef<EditorView | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const valueRef = useRef(value);
  valueRef.current = value;
  // The last state, still readable after the view is gone, so text typed
  // just before the pane closes is not lost.
  const lastState = useRef<EditorState | null>(null);

  const separator = useRef(new Compartment());
  const phrases = useRef(new Compartment());
  const editable = useRef(new Compartment());
  const language = useLanguage((st) => st.language);

  // Reads only refs: one function for the editor's life.
  const replace = useCallback((text: string) => {
    const v = view.current;
    if (!v) return;
    const wanted = lineSeparatorFor(text);
    if (wanted !== separatorOf(v.state)) {
      // Another line ending: the whole text goes in under the new one.
      v.dispatch({ effects: separator.current.reconfigure(EditorState.lineSeparator.of(wanted)) });
      v.dispatch({
        changes: { from: 0, to: v.state.doc.length, insert: v.state.toText(text) },
        annotations: fromOutside.of(true),
      });
      return;
    }
    // Positions count a line break as one character, whatever it is.
    const crlf = wanted === '\r\n';
    const change = minimalChange(v.state.doc.toString(), crlf ? text.replace(/\r\n/g, '\n') : text);
    if (!change) return;
    if (crlf) change.insert = change.insert.replace(/\n/g, '\r\n');
    v.dispatch({ changes: change, annotations: fromOutside.of(true) });
  }, []);

  useEffect(() => {
    const state = EditorState.create({
      doc: value,
      extensions: [
        separator.current.of(EditorState.lineSeparator.of(lineSeparatorFor(value))),
        phrases.current.of(EditorState.phrases.of(searchPhrases(language))),
        editable.current.of(editability(readOnly)),
        watchShiftedLetters,
        history(),
        drawSelection(),
        highlightActiveLine(),
        keymap.of(editorKeys),
        search({ top: true }),
        markdown(),
        syntaxHighlighting(highlight),
        EditorView.lineWrapping,
        // Pasted lines take the note's own line ending.
        EditorView.clipboardInputFilter.of((text, state) => text.replace(/\r?\n/g, state.lineBreak)),
        theme,
        EditorView.updateListener.of((u) => {
          lastState.current = u.state;
          if (u.docChanged && !u.transactions.some((tr) => tr.annotation(fromOutside))) onChangeRef.current();
        }),
      ],
    });
    lastState.current = state;
    const v = new EditorView({ state, parent: host.current! });
    view.current = v;
    if (autoFocus) v.focus();
    return () => {
      lastState.current = v.state;
      v.destroy();
      view.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the view is made once; later values arrive through the effects below
  }, []);

  useEffect(() => replace(value), [value, replace]);

  useEffect(() => {
    view.current?.dispatch({ effects: phrases.current.reconfigure(EditorState.phrases.of(searchPhrases(language))) });
  }, [language]);

  useEffect(() => {
    view.current?.dispatch({ effects: editable.current.reconfigure(editability(readOnly)) });
  }, [readOnly]);

  useImperativeHandle(
    ref,
    () => ({
      getText: () => (view.current?.state ?? lastState.current)?.sliceDoc() ?? valueRef.current,
      swap: replace,
      focus: () => view.current?.focus(),
    }),
    [replace],
  );

  return <div ref={host} className="source-editor min-h-[calc(100vh-190px)] w-full" data-testid="source-editor" />;
});

export default MarkdownSourceEditor;
