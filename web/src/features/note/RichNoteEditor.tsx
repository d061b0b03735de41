// The rich editor as the note pane sees it: the whole note in and out, with
// the vault's notes for wiki links. Loaded with the main interface; the
// text is serialised only when a save asks for it.
import type { AnyExtension, Editor } from '@tiptap/core';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import { useVaultStore } from '../../stores/vaultStore';
import { RichEditor, type RichEditorHandle } from '../editor/RichEditor';
import { BlockMenu } from '../editor/BlockMenu';
import { FindBar } from '../editor/FindBar';
import { NoteLinkPicker, type PickerRequest } from '../editor/NoteLinkPicker';
import { SelectionMenu } from '../editor/SelectionMenu';
import { noteRels } from '../tree/treeModel';
import type { NoteEditor, NoteEditorProps } from './noteEditor';

interface RichNoteEditorProps extends NoteEditorProps {
  extensions?: AnyExtension[];
  /** Menus are drawn in the active pane only. */
  active?: boolean;
  /** The rich editor's own handle, for the pane's menus and marks. */
  onEditor?: (handle: RichEditorHandle | null) => void;
  /** The note's path when it is a note of the vault: links to notes are offered then. */
  noteRel?: string | null;
}

export const RichNoteEditor = forwardRef<NoteEditor, RichNoteEditorProps>(function RichNoteEditor(
  { value, onChange, autoFocus = true, active = true, extensions, onEditor, noteRel = null },
  ref,
) {
  const tree = useVaultStore((s) => s.tree);
  const notes = useMemo(() => [...noteRels(tree)], [tree]);
  const recent = useVaultStore((s) => s.recentNotes);
  const inner = useRef<RichEditorHandle | null>(null);
  const [picker, setPicker] = useState<PickerRequest | null>(null);
  useEffect(() => setPicker(null), [noteRel]);
  const [find, setFind] = useState<{ replace: boolean } | null>(null);

  // Ctrl+F (with Alt: and replace) opens the find bar of the active pane, before the editor sees the key.
  useEffect(() => {
    if (!active) return;
    const onKey = (ev: KeyboardEvent) => {
      if (!(ev.ctrlKey || ev.metaKey) || ev.shiftKey || ev.code !== 'KeyF') return;
      ev.preventDefault();
      ev.stopPropagation();
      setFind((f) => ({ replace: ev.altKey || !!f?.replace }));
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active]);
  const [editor, setEditor] = useState<Editor | null>(null);
  const onEditorRef = useRef(onEditor);
  onEditorRef.current = onEditor;
  const take = useCallback((h: RichEditorHandle | null) => {
    inner.current = h;
    setEditor(h?.editor ?? null);
    onEditorRef.current?.(h);
  }, []);

  // The note paths broken links are told by; sent again when the tree changes.
  useEffect(() => {
    const known = new Set(notes.map((n) => n.toLowerCase()));
    let tries = 0;
    const send = () => {
      const editor = inner.current?.editor;
      if (editor && !editor.isDestroyed) editor.commands.setKnownNotes(known);
      else if (tries++ < 20) timer = setTimeout(send, 50);
    };
    let timer: ReturnType<typeof setTimeout> | undefined;
    send();
    return () => clearTimeout(timer);
  }, [notes]);

  useImperativeHandle(
    ref,
    () => ({
      getText: () => inner.current?.getMarkdown() ?? value,
      swap: (text: string) => inner.current?.swap(text),
      focus: () => inner.current?.focus(),
    }),
    // The handle reads the editor when called.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  useEffect(() => {
    if (autoFocus) inner.current?.focus();
    // Only when it appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <>
      <RichEditor ref={take} value={value} onChange={onChange} notes={notes} extensions={extensions} className="rich-note note-text" />
      {active && editor && <SelectionMenu editor={editor} noteRel={noteRel} />}
      {active && editor && <BlockMenu editor={editor} onLinkToNote={noteRel !== null ? setPicker : undefined} />}
      {active && editor && picker && noteRel !== null && (
        <NoteLinkPicker editor={editor} request={picker} notes={notes} recent={recent} current={noteRel} onClose={() => setPicker(null)} />
      )}
      {active && editor && find && <FindBar editor={editor} withReplace={find.replace} onClose={() => setFind(null)} />}
    </>
  );
});
