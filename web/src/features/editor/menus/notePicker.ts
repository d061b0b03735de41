// What the note-link picker offers: the notes a query finds (recent ones
// first without a query), the headings of the chosen note, and the link
// it inserts in place of the "/" trigger.
import type { Editor } from '@tiptap/core';
import { buildNoteLink } from '../markdown/noteLinks';

const MAX_ROWS = 8;

/** The notes to list: rels containing the query in tree order, else recent notes first; never the current one. */
export function pickerCandidates(
  notes: readonly string[],
  recent: readonly string[],
  current: string | null,
  query: string,
): string[] {
  const others = notes.filter((rel) => rel !== current);
  const q = query.trim().toLowerCase();
  if (q) return others.filter((rel) => rel.toLowerCase().includes(q)).slice(0, MAX_ROWS);
  const known = new Set(others);
  const first = recent.filter((rel) => known.has(rel));
  const taken = new Set(first);
  return [...first, ...others.filter((rel) => !taken.has(rel))].slice(0, MAX_ROWS);
}

/** A note's name and folder as a row shows them. */
export function pickerRow(rel: string): { name: string; folder: string } {
  const parts = rel.split('/');
  const name = parts.pop()!.replace(/\.md$/i, '');
  return { name, folder: parts.join(' / ') };
}

/** A heading's text without its Markdown: links as their text, no emphasis, no code marks. */
export function cleanHeading(text: string): string {
  return text
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g, (_m, target: string, alias?: string) => alias ?? target)
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\s*#+\s*$/, '')
    .replace(/`/g, '')
    .replace(/\*\*\*|\*\*|~~/g, '')
    .replace(/(^|[\s\p{P}])_{1,2}(?=\S)/gu, '$1')
    .replace(/(\S)_{1,2}(?=[\s\p{P}]|$)/gu, '$1')
    .replace(/\*/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

/** The level one to three headings of a note, outside fenced code. */
export function noteHeadings(text: string): string[] {
  const out: string[] = [];
  let fenced = false;
  for (const line of text.split(/\r\n|\r|\n/)) {
    const lead = line.trimStart();
    if (lead.startsWith('```') || lead.startsWith('~~~')) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    const m = /^#{1,3}\s+(.*)$/.exec(line);
    if (!m) continue;
    const heading = cleanHeading(m[1]);
    if (heading) out.push(heading);
  }
  return out;
}

/** Puts the link to the chosen note (and heading) and a space in place of `range`. */
export function insertNoteLink(
  editor: Editor,
  range: { from: number; to: number },
  rel: string,
  heading: string | null,
): void {
  const { text, href } = buildNoteLink(rel, pickerRow(rel).name, heading);
  const size = editor.state.doc.content.size;
  editor
    .chain()
    .focus()
    .insertContentAt({ from: Math.min(range.from, size), to: Math.min(range.to, size) }, [
      { type: 'text', text, marks: [{ type: 'link', attrs: { href } }] },
      { type: 'text', text: ' ' },
    ])
    .run();
}
