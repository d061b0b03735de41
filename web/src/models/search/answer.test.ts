import { describe, expect, it } from 'vitest';
import { readAnswer } from './answer';
import type { NoteHits, SearchResults } from './types';

const bytes = (text: string) => ({ bytes: new TextEncoder().encode(text), status: 200 });
const reply = (value: SearchResults) => bytes(JSON.stringify({ ok: true, value }));

const note = (i: number, text = `line ${i}`): NoteHits => ({
  rel: `f/n${i}.md`,
  title: `n${i}`,
  titleMatch: false,
  lines: [{ line: i, parts: [{ text, hit: true }], reveal: text }],
  more: i % 3,
});
const answer = (notes: NoteHits[]): SearchResults => ({ notes, totalLines: 7 * notes.length, totalNotes: 1000 });

// Reads the first notes up to `enough` (one unit each), then the rest.
function read(r: ReturnType<typeof bytes>, enough: number) {
  const reader = readAnswer(r);
  const first = reader.next(enough, () => 1);
  return { results: reader.results, count: reader.count, first, all: [...first, ...reader.rest()] };
}

describe('readAnswer', () => {
  // Greek and CJK text makes characters of two and three bytes, cut at the
  // stretches the notes are decoded in.
  const long = (i: number) => `${'Ελληνικά 漢字 '.repeat(300)} ${i}`;
  it.each([
    ['no note', []],
    ['one note', [note(1)]],
    ['many long notes', Array.from({ length: 60 }, (_, i) => note(i, long(i)))],
    // Text that looks like the structure between notes, or after them.
    ['structure as text', [note(1, '},{"rel":"x"}'), note(2, '],"totalLines":1}}'), note(3, '\\'), note(4)]],
  ])('gives the answer of %s as a whole parse does', (_l, notes) => {
    const value = answer(notes);
    const got = read(reply(value), 3);
    expect(got.results).toEqual({ ...value, notes: [] });
    expect(got.count).toBe(notes.length);
    expect(got.first).toEqual(notes.slice(0, 3));
    expect(got.all).toEqual(notes);
  });

  it('gives the notes until they fill the height asked', () => {
    const notes = Array.from({ length: 10 }, (_, i) => note(i));
    const reader = readAnswer(reply(answer(notes)));
    const tall = (n: NoteHits) => 10 + n.more;
    expect(reader.next(25, tall)).toEqual(notes.slice(0, 3));
    expect(reader.next(1, tall)).toEqual(notes.slice(3, 4));
    expect(reader.rest()).toEqual(notes.slice(4));
    expect(reader.rest()).toEqual([]);
  });

  it.each([
    // Members in another order, and space: what the cut does not expect.
    [
      'another order',
      (v: SearchResults) =>
        JSON.stringify({ ok: true, value: { totalLines: v.totalLines, totalNotes: v.totalNotes, notes: v.notes } }),
    ],
    ['space in the reply', (v: SearchResults) => JSON.stringify({ ok: true, value: v }, null, 1)],
    // A line that has a member named as a note's first: the notes part there
    // in the wrong place, and the answer is read whole from that note on.
    [
      'a deeper part of the same look',
      (v: SearchResults) =>
        JSON.stringify({ ok: true, value: v }).replace(
          '"reveal":"line 4"}',
          '"reveal":"line 4"},{"rel":"x","line":9,"parts":[],"reveal":""}',
        ),
    ],
  ])('reads a reply of %s whole', (_l, text) => {
    const notes = Array.from({ length: 8 }, (_, i) => note(i));
    const body = text(answer(notes));
    const whole = (JSON.parse(body) as { value: SearchResults }).value;
    const got = read(bytes(body), 2);
    expect(got.all).toEqual(whole.notes);
    expect(got.results.totalLines).toBe(whole.totalLines);
  });

  it.each([
    ['{"ok":false,"error":{"kind":"io","message":"x"}}', { kind: 'io', message: 'x' }],
    ['Forbidden', 'Forbidden'],
    ['{"ok":true,"value":{"notes":[', '{"ok":true,"value":{"notes":['],
  ])('rejects %s as a whole read does', (body, error) => {
    let got: unknown = 'nothing';
    try {
      readAnswer(bytes(body));
    } catch (e) {
      got = e;
    }
    expect(got).toEqual(error);
  });
});
