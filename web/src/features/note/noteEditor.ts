// What the note pane needs of an editor, whichever it shows (the rich
// editor or the Markdown source): the whole note text in and out, an
// in-place swap for reloads and merges, focus, and a signal on each edit.
// Text is pulled only when a save needs it, so an edit costs no
// serialisation.
import type { ChangeRecord } from '../editor/extensions/changeMarks';

export interface NoteEditor {
  /** The whole note as it is to be saved: front matter and body. */
  getText(): string;
  /**
   * Replaces the text in place (a reload, a merge); the undo history stays and no edit is signalled.
   * With a change record the blocks that changed are marked (the rich editor only).
   */
  swap(text: string, change?: ChangeRecord): void;
  focus(): void;
}

export interface NoteEditorProps {
  /** The whole note text; a value other than the editor's own is put in as from outside. */
  value: string;
  /** Called after every edit of the user (never after loads and swaps). */
  onChange(): void;
  /** Takes the keyboard focus when it appears (the pane is the active one). */
  autoFocus?: boolean;
  /** The note is shown, not changed: the editor takes no edits. */
  readOnly?: boolean;
}
