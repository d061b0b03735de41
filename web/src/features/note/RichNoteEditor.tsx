// The rich editor as the note pane sees it: the whole note in and out, with
// the vault's notes for wiki links. Loaded with the main interface; the
// text is serialised only when a save asks for it.
import type { AnyExtension, Editor } from '@tiptap/core';
import {
  forwardRef,
  useCallback,
  useEffect,
  useEffectEvent,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
} from 'react';
import { countUsage } from '../../ipc/commands';
import type { NoteRef } from '../../ipc/types';
import { assetUrl } from '../../ipc/shell';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t, useT } from '../../texts';
import {
  blockSignatures,
  changedBlocks,
  clearChangeMarks,
  markChanges,
  type ChangeMarksOptions,
  type ChangeRecord,
} from '../editor/extensions/changeMarks';
import { agentLogoElement } from '../agents/AgentBadge';
import { agentInitial } from '../agents/agentLogo';
import { ContextMenu, type MenuItem } from '../../components/ContextMenu';
import { imageSrcResolver } from '../editor/nodes/image';
import { imageMenuActions, imageReference } from '../editor/menus/imageMenu';
import { tableMenuActions } from '../editor/menus/tableMenu';
import { brokenLinksKey } from '../editor/extensions/brokenLinks';
import { RichEditor, type RichEditorHandle } from '../editor/RichEditor';
import { BlockMenu } from '../editor/menus/BlockMenu';
import { FindBar } from '../editor/menus/FindBar';
import { ImageSourceField } from '../editor/menus/ImageSourceField';
import { NoteLinkPicker, type PickerRequest } from '../editor/menus/NoteLinkPicker';
import { SelectionMenu } from '../editor/menus/SelectionMenu';
import { CaretMotion } from '../editor/motion/caretMotion';
import { SelectionMotion } from '../editor/motion/selectionMotion';
import { setTypewriter } from '../editor/motion/typewriter';
import { noteRels } from '../../models/tree/treeModel';
import { baseFolderOf } from '../../models/tabs/refs';
import { imageFileDeps, imageMenuDeps } from './noteDeps';
import { addCapturedTask, captureTask } from './taskCapture';
import type { NoteEditor, NoteEditorProps } from './noteEditor';

// Marks of a change stay this long after the last marking.
export const CHANGE_MARK_MS = 15_000;

// The agents' own faces on the change marks.
const CHANGE_MARKS: ChangeMarksOptions = { agentLogo: agentLogoElement, agentInitial };

interface RichNoteEditorProps extends NoteEditorProps {
  extensions?: AnyExtension[];
  /** Menus are drawn in the active pane only. */
  active?: boolean;
  /** The rich editor's own handle, for the pane's menus and marks. */
  onEditor?: (handle: RichEditorHandle | null) => void;
  /** The note's path when it is a note of the vault: links to notes are offered then. */
  noteRel?: string | null;
  /** The note shown: where its pasted images go and its image paths start from. */
  note?: NoteRef;
  /** Where the drawn caret and selection go (the pane's cursor layer). */
  cursorLayer?: HTMLElement | null;
}

export const RichNoteEditor = forwardRef<NoteEditor, RichNoteEditorProps>(function RichNoteEditor(
  {
    value,
    onChange,
    autoFocus = true,
    readOnly = false,
    active = true,
    extensions,
    onEditor,
    noteRel = null,
    note,
    cursorLayer = null,
  },
  ref,
) {
  const tree = useVaultStore((s) => s.tree);
  const root = useVaultStore((s) => s.root);
  const notes = useMemo(() => [...noteRels(tree)], [tree]);
  const recent = useVaultStore((s) => s.recentNotes);
  const inner = useRef<RichEditorHandle | null>(null);
  const [picker, setPicker] = useState<PickerRequest | null>(null);
  useEffect(() => setPicker(null), [noteRel]);
  // "Create task" is offered in a note of the vault.
  const createTask = useMemo(
    () =>
      noteRel === null
        ? undefined
        : (text: string, at: { x: number; y: number }) => void captureTask(text, noteRel, at),
    [noteRel],
  );
  const base = baseFolderOf(note, root);
  // A new base folder builds a new editor, as its image paths change meaning.
  const resolveImageSrc = useMemo(() => imageSrcResolver(base, assetUrl), [base]);
  const noteRef = useRef(note);
  noteRef.current = note;
  const baseRef = useRef(base);
  baseRef.current = base;
  // Read when an image is pasted or dropped: the note shown then.
  const imageFiles = useCallback(() => (noteRef.current ? imageFileDeps(noteRef.current, baseRef.current) : null), []);
  // One function for the editor's life: a new one each render would draw the editor again.
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const changed = useCallback(() => onChangeRef.current?.(), []);
  const markTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(markTimer.current ?? undefined), []);
  const [find, setFind] = useState<{ replace: boolean } | null>(null);
  const findOpen = useRef(false);
  findOpen.current = find !== null;

  // Ctrl+F (with Alt: and replace) opens the find bar of the active pane, before the editor sees the key.
  useEffect(() => {
    if (!active) return;
    const onKey = (ev: KeyboardEvent) => {
      if (!(ev.ctrlKey || ev.metaKey) || ev.shiftKey || ev.code !== 'KeyF') return;
      ev.preventDefault();
      ev.stopPropagation();
      if (!findOpen.current) countUsage('find_replace');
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

  // Typewriter scrolling and paragraph focus, in the active pane only.
  const focusMode = useUiStore((s) => s.focusMode);
  const typewriterScroll = useUiStore((s) => s.typewriterScroll);
  const paragraphFocus = useUiStore((s) => s.paragraphFocus);
  useEffect(() => {
    if (editor && !editor.isDestroyed)
      setTypewriter(editor.view, active && focusMode && typewriterScroll, active && paragraphFocus);
  }, [editor, active, focusMode, typewriterScroll, paragraphFocus]);

  // The drawn caret and selection of the active pane, while the setting is on.
  const cursorAnimation = useVaultStore((s) => s.cursorAnimation);
  useEffect(() => {
    if (!editor || editor.isDestroyed || !cursorLayer || !cursorAnimation || !active) return;
    const caret = new CaretMotion(editor.view, cursorLayer);
    const selection = new SelectionMotion(editor.view, cursorLayer);
    // Measured in the next frame, once for any number of transactions: a
    // read of the caret's place right after the editor wrote the keystroke
    // would force a layout of its own, before the frame's.
    let frame = 0;
    let force = false;
    const draw = () => {
      frame = 0;
      const forced = force;
      force = false;
      if (editor.isDestroyed) return;
      caret.sync(forced);
      selection.sync(forced);
    };
    const sync = () => {
      force ||= inner.current?.isSwapping() ?? false;
      if (!frame) frame = requestAnimationFrame(draw);
    };
    editor.on('transaction', sync);
    return () => {
      cancelAnimationFrame(frame);
      editor.off('transaction', sync);
      caret.destroy();
      selection.destroy();
    };
  }, [editor, cursorLayer, cursorAnimation, active]);

  // The table menu of a right click in a cell, the image menu of one on an
  // image that refers to something.
  const [cellOrImageMenu, setCellOrImageMenu] = useState<{ x: number; y: number; items: MenuItem[] } | null>(null);
  useEffect(() => {
    const view = editor?.view;
    if (!view) return;
    const onMenu = (ev: MouseEvent) => {
      const target = ev.target as Element | null;
      const img = target?.closest?.('img');
      const cell = img ? null : target?.closest?.('td, th');
      if (cell && view.dom.contains(cell) && view.editable) {
        ev.preventDefault();
        ev.stopPropagation();
        const at = view.posAtCoords({ left: ev.clientX, top: ev.clientY })?.pos;
        const { from, to } = view.state.selection;
        if (at !== undefined && (at < from || at > to)) editor.commands.setTextSelection(at);
        const items = tableMenuActions(editor).map((a) => ({
          label: t(a.label),
          danger: a.danger,
          onSelect: () => a.run(editor),
        }));
        setCellOrImageMenu({ x: ev.clientX, y: ev.clientY, items });
        return;
      }
      if (!img || !view.dom.contains(img)) return;
      const pos = view.posAtDOM(img, 0);
      const node = view.state.doc.nodeAt(pos);
      if (node?.type.name !== 'image') return;
      const shown = String(node.attrs.vaultSrc || node.attrs.src || '');
      const ref = imageReference(shown, baseRef.current);
      if (!ref) return;
      ev.preventDefault();
      ev.stopPropagation();
      const labels = {
        view: 'editor.image.view',
        upload: 'editor.image.upload',
        open: 'editor.image.open',
        copy: 'editor.image.copy',
        saveAs: 'editor.image.saveAs',
      } as const;
      // An upload rewrites the image's link, which a read-only note cannot take.
      const actions = imageMenuActions(view, shown, ref, imageMenuDeps(), img).filter(
        (a) => view.editable || a.id !== 'upload',
      );
      const items = actions.map((a) => ({
        label: t(labels[a.id]),
        onSelect: () => void a.run(),
      }));
      setCellOrImageMenu({ x: ev.clientX, y: ev.clientY, items });
    };
    view.dom.addEventListener('contextmenu', onMenu, true);
    return () => view.dom.removeEventListener('contextmenu', onMenu, true);
  }, [editor]);
  // The note paths broken links are told by: read as a note loads, and sent
  // again when the tree changes.
  const known = useMemo(() => new Set(notes.map((n) => n.toLowerCase())), [notes]);
  useEffect(() => {
    let tries = 0;
    const send = () => {
      const editor = inner.current?.editor;
      if (editor && !editor.isDestroyed) {
        // A note loaded with these paths has its marks already.
        if (brokenLinksKey.getState(editor.state)?.known !== known) editor.commands.setKnownNotes(known);
      } else if (tries++ < 20) timer = setTimeout(send, 50);
    };
    let timer: ReturnType<typeof setTimeout> | undefined;
    send();
    return () => clearTimeout(timer);
  }, [known]);

  // The handle lives as long as the editor and reads what it needs when called.
  const valueRef = useRef(value);
  valueRef.current = value;
  useImperativeHandle(
    ref,
    () => ({
      getText: () => inner.current?.getMarkdown() ?? valueRef.current,
      swap: (text: string, change?: ChangeRecord) => {
        const handle = inner.current;
        const view = handle?.editor?.view;
        if (!handle || !view || !change) {
          handle?.swap(text);
          return;
        }
        const before = blockSignatures(view);
        handle.swap(text);
        const who = change.by ?? t('save.someone');
        markChanges(
          view,
          changedBlocks(before, blockSignatures(view)),
          change,
          t('changes.mark', { who }),
          (record) => {
            if (noteRef.current) useTabStore.getState().requestChange(noteRef.current, record);
          },
        );
        if (markTimer.current) clearTimeout(markTimer.current);
        markTimer.current = setTimeout(() => {
          markTimer.current = null;
          if (!view.isDestroyed) clearChangeMarks(view);
        }, CHANGE_MARK_MS);
      },
      focus: () => inner.current?.focus(),
    }),
    [],
  );

  // Only when it appears.
  const focusAtStart = useEffectEvent(() => {
    if (autoFocus) inner.current?.focusOnAppear();
  });
  useEffect(() => focusAtStart(), []);

  return (
    <>
      <RichEditor
        ref={take}
        value={value}
        onChange={changed}
        notes={notes}
        knownNotes={known}
        resolveImageSrc={resolveImageSrc}
        changeMarks={CHANGE_MARKS}
        imageFiles={imageFiles}
        extensions={extensions}
        editable={!readOnly}
        className="rich-note note-text"
      />
      {/* The menus that change the text are not drawn for a read-only note. */}
      {active && editor && !readOnly && <SelectionMenu editor={editor} onCreateTask={createTask} />}
      {active && editor && !readOnly && <TaskProjectMenu />}
      {active && editor && !readOnly && (
        <BlockMenu editor={editor} onLinkToNote={noteRel !== null ? setPicker : undefined} />
      )}
      {active && editor && !readOnly && picker && noteRel !== null && (
        <NoteLinkPicker
          editor={editor}
          request={picker}
          notes={notes}
          recent={recent}
          current={noteRel}
          onClose={() => setPicker(null)}
        />
      )}
      {active && editor && !readOnly && <ImageSourceField editor={editor} />}
      {cellOrImageMenu && (
        <ContextMenu
          x={cellOrImageMenu.x}
          y={cellOrImageMenu.y}
          items={cellOrImageMenu.items}
          onClose={() => setCellOrImageMenu(null)}
        />
      )}
      {active && editor && find && (
        <FindBar editor={editor} withReplace={find.replace} canReplace={!readOnly} onClose={() => setFind(null)} />
      )}
    </>
  );
});

// The projects to pick from when "Create task" found none holding the note.
function TaskProjectMenu() {
  const t = useT();
  const picker = useProjectsStore((s) => s.picker);
  const projects = useProjectsStore((s) => s.projects);
  if (!picker) return null;
  return (
    <ContextMenu
      x={picker.at.x}
      y={picker.at.y}
      label={t('projects.capture')}
      items={projects.map((p) => ({ label: p.name, onSelect: () => void addCapturedTask(p, picker.line) }))}
      onClose={() => useProjectsStore.getState().setPicker(null)}
    />
  );
}
