// What the extensions of one editor share while Markdown is read: the notes
// wiki links resolve against, and a switch the loader flips while it reads
// a block together with the note's link definitions.

export interface EditorContext {
  /** All note paths of the vault (rels), for wiki links. */
  notes: () => readonly string[];
  /** True while reading definitions that were only appended for references. */
  quietDefinitions: boolean;
}

export function createEditorContext(notes: () => readonly string[] = () => []): EditorContext {
  return { notes, quietDefinitions: false };
}
