import { describe, expect, it } from 'vitest';
import { searchRows } from './rows';
import type { NoteHits } from './types';

const note = (rel: string, lines: number, more: number): NoteHits => ({
  rel,
  title: rel.replace(/\.md$/, ''),
  titleMatch: false,
  lines: Array.from({ length: lines }, (_, i) => ({
    line: i,
    parts: [{ text: `line ${i}`, hit: false }],
    reveal: `line ${i}`,
  })),
  more,
});

describe('searchRows', () => {
  it('shows 5 of 30 listed lines and a button for the 25 hidden plus 12 more', () => {
    const rows = searchRows([note('a.md', 30, 12)], new Set());
    expect(rows.filter((r) => r.kind === 'line')).toHaveLength(5);
    const more = rows.at(-1)!;
    expect(more).toMatchObject({ kind: 'more', count: 37, disabled: false });
  });

  it('once expanded lists all 30 lines and a disabled button for the 12 unlisted', () => {
    const rows = searchRows([note('a.md', 30, 12)], new Set(['a.md']));
    expect(rows.filter((r) => r.kind === 'line')).toHaveLength(30);
    expect(rows.at(-1)).toMatchObject({ kind: 'more', count: 12, disabled: true });
  });

  it('has no button when every line is shown, and places rows one under the other', () => {
    const rows = searchRows([note('a.md', 2, 0), note('b.md', 0, 0)], new Set());
    expect(rows.map((r) => r.kind)).toEqual(['note', 'line', 'line', 'note']);
    for (let i = 1; i < rows.length; i++) expect(rows[i].top).toBe(rows[i - 1].top + rows[i - 1].height);
  });
});
