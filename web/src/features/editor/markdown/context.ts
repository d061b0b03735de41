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

/**
 * The part of the remaining source a block reader's start search needs to
 * look at: up to the first blank line, where a paragraph ends anyway.
 * Searching the whole rest of the note at every paragraph would make
 * reading a long note quadratic.
 */
export function toBlankLine(src: string): string {
  const m = /\n[ \t]*\n/.exec(src);
  return m ? src.slice(0, m.index + 1) : src;
}

// Made once per opening pattern: the readers ask at every paragraph.
const lineStarts = new Map<string, RegExp>();

/**
 * Where a block reader's text begins on a later line of a paragraph, for the
 * cut marked makes: it asks with the paragraph's text less its first
 * character, so a match at the very start is mid-line and does not count.
 */
export function nextLineStart(src: string, opening: RegExp): number {
  let re = lineStarts.get(opening.source);
  if (!re) lineStarts.set(opening.source, (re = new RegExp(`\\n(?=${opening.source})`)));
  const m = re.exec(toBlankLine(src));
  return m ? m.index + 1 : -1;
}

/**
 * The rest of the note a list reader needs: up to a blank line that is
 * followed by a line neither indented nor a list item, where any list
 * ends. The library's list readers split all they are given into lines.
 */
export function listWindow(src: string): string {
  const re = /\n[ \t]*\n(?=[^\s])/g;
  for (let m = re.exec(src); m; m = re.exec(src)) {
    const next = src.slice(m.index + m[0].length, m.index + m[0].length + 12);
    if (!/^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/.test(next)) return src.slice(0, m.index + 1);
  }
  return src;
}
