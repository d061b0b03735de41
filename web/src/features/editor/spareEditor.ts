// Building the note editor (its schema, plugins and view) costs about as
// much as reading a short note. So one editor is built ahead while the
// window is idle, and the next note to open takes it: a fresh editor that
// has never held a note, only built earlier. What it reads from the
// component that shows it (the vault's notes, the image paths' base, where
// pasted images go, whom to tell of edits) goes through its owner, which
// that component fills in.
import { Editor, type AnyExtension } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import { buildEditorExtensions } from './editorExtensions';
import type { ChangeMarksOptions } from './extensions/changeMarks';
import { ImagePaste, type ImageFileDeps } from './extensions/imagePaste';

/** What an editor's extensions and callbacks read from the component holding it. */
export interface EditorOwner {
  notes: readonly string[];
  knownNotes: ReadonlySet<string> | null;
  resolveImageSrc: (src: string) => string;
  imageFiles: (() => ImageFileDeps | null) | null;
  onUpdate: (tr: Transaction) => void;
}

export interface OwnedEditor {
  editor: Editor;
  owner: EditorOwner;
  /** What it was built with, to tell whether another caller may take it. */
  changeMarks: Partial<ChangeMarksOptions> | undefined;
}

// One object for every editor, like the rest of the options.
const EDITOR_PROPS = {
  attributes: {
    class: 'prose-note',
    autocapitalize: 'off',
    autocorrect: 'off',
    spellcheck: 'false',
    'data-gramm': 'false',
  },
};

function build(
  changeMarks: Partial<ChangeMarksOptions> | undefined,
  extra: AnyExtension[] | undefined,
  editable: boolean,
): OwnedEditor {
  const owner: EditorOwner = {
    notes: [],
    knownNotes: null,
    resolveImageSrc: (src) => src,
    imageFiles: null,
    onUpdate: () => {},
  };
  const { extensions } = buildEditorExtensions({
    notes: () => owner.notes,
    knownNotes: () => owner.knownNotes,
    resolveImageSrc: (src) => owner.resolveImageSrc(src),
    changeMarks,
    extra: [ImagePaste.configure({ deps: () => owner.imageFiles?.() ?? null }), ...(extra ?? [])],
  });
  const editor = new Editor({
    extensions,
    editable,
    editorProps: EDITOR_PROPS,
    onUpdate: ({ transaction }) => owner.onUpdate(transaction),
  });
  editor.createNodeViews();
  return { editor, owner, changeMarks };
}

let spare: OwnedEditor | null = null;
// What the last editor taken was built with: the spare is built like it.
let recipe: { changeMarks: Partial<ChangeMarksOptions> | undefined } | null = null;
let scheduled = false;

// While the window is idle; where idle callbacks are missing (WebKitGTK),
// a little after the note that took the last one has opened.
function scheduleSpare() {
  if (scheduled || spare) return;
  scheduled = true;
  const run = () => {
    scheduled = false;
    if (spare || !recipe || typeof document === 'undefined') return;
    try {
      spare = build(recipe.changeMarks, undefined, true);
    } catch {
      spare = null;
    }
  };
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(run, 400);
}

/**
 * A fresh editor for a component: the spare when it was built the same way
 * (an editable note with the editor's own extensions), else a new one.
 * Taking one schedules the next spare.
 */
export function takeEditor(
  changeMarks: Partial<ChangeMarksOptions> | undefined,
  extra: AnyExtension[] | undefined,
  editable: boolean,
): OwnedEditor {
  if (!editable || extra?.length) return build(changeMarks, extra, editable);
  const ready = spare;
  spare = null;
  recipe = { changeMarks };
  const taken = ready && ready.changeMarks === changeMarks && !ready.editor.isDestroyed ? ready : null;
  if (ready && !taken) ready.editor.destroy();
  const owned = taken ?? build(changeMarks, undefined, true);
  scheduleSpare();
  return owned;
}

/** Whether a spare editor is built and waiting (for tests). */
export const hasSpareEditor = () => spare !== null;
