// The search panel's rows as shown, with their places in the scrolled list,
// so that only those in view are drawn.
import type { LineHit, NoteHits } from './types';

export const NOTE_ROW = 30;
export const LINE_ROW = 42;
export const MORE_ROW = 24;
// Lines shown under a note until it is expanded.
export const FIRST_LINES = 5;

export type SearchRow =
  | { kind: 'note'; key: string; top: number; height: number; note: NoteHits }
  | { kind: 'line'; key: string; top: number; height: number; note: NoteHits; hit: LineHit }
  | { kind: 'more'; key: string; top: number; height: number; note: NoteHits; count: number; disabled: boolean };

// The height of a note's rows while it is collapsed.
export function collapsedHeight(note: NoteHits): number {
  const shown = Math.min(FIRST_LINES, note.lines.length);
  return NOTE_ROW + shown * LINE_ROW + (note.lines.length - shown + note.more > 0 ? MORE_ROW : 0);
}

export function searchRows(notes: NoteHits[], expanded: ReadonlySet<string>): SearchRow[] {
  const rows: SearchRow[] = [];
  let top = 0;
  const push = (row: SearchRow) => {
    rows.push(row);
    top += row.height;
  };
  for (const note of notes) {
    push({ kind: 'note', key: `n:${note.rel}`, top, height: NOTE_ROW, note });
    const open = expanded.has(note.rel);
    const shown = open ? note.lines : note.lines.slice(0, FIRST_LINES);
    for (const hit of shown) push({ kind: 'line', key: `l:${note.rel}:${hit.line}`, top, height: LINE_ROW, note, hit });
    const hidden = note.lines.length - shown.length + note.more;
    if (hidden > 0) {
      push({
        kind: 'more',
        key: `m:${note.rel}`,
        top,
        height: MORE_ROW,
        note,
        count: hidden,
        disabled: shown.length === note.lines.length,
      });
    }
  }
  return rows;
}
