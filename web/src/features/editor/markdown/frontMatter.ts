// The front matter of a note is kept apart from the editor: it is split off
// on load and written back exactly as it was.

export interface SplitNote {
  /** The block exactly as in the file, closing fence and its line break included; empty when none. */
  frontmatter: string;
  body: string;
}

const FENCE = /^---[ \t]*$/;

export function splitFrontMatter(text: string): SplitNote {
  const first = lineAt(text, 0);
  if (!first || !FENCE.test(first.line)) return { frontmatter: '', body: text };
  let pos = first.next;
  let index = 0;
  while (pos < text.length) {
    const l = lineAt(text, pos)!;
    // Two fences in a row are a rule and a rule, not an empty block.
    if (FENCE.test(l.line)) {
      if (index === 0) return { frontmatter: '', body: text };
      return { frontmatter: text.slice(0, l.next), body: text.slice(l.next) };
    }
    pos = l.next;
    index++;
  }
  return { frontmatter: '', body: text };
}

// The line starting at pos without its break, and where the next one starts;
// null when pos is past the end or the text has no line break at all.
function lineAt(text: string, pos: number): { line: string; next: number } | null {
  if (pos > text.length) return null;
  const nl = text.indexOf('\n', pos);
  if (nl < 0) {
    if (pos === 0) return null;
    return { line: text.slice(pos), next: text.length };
  }
  const end = nl > pos && text[nl - 1] === '\r' ? nl - 1 : nl;
  return { line: text.slice(pos, end), next: nl + 1 };
}
