// @vitest-environment happy-dom
// The search panel's answers against a back end that answers with bytes.
import { afterEach, beforeEach, expect, it } from 'vitest';
import { setTransport, type Transport } from '../ipc/transport';
import type { NoteHits } from '../models/search/types';
import { useSearchStore } from './searchStore';

const note = (q: string, i: number): NoteHits => ({
  rel: `${q}/n${i}.md`,
  title: `n${i}`,
  titleMatch: false,
  lines: [{ line: 1, parts: [{ text: q, hit: true }], reveal: q }],
  more: 0,
});
const notesOf = (q: string) => Array.from({ length: 80 }, (_, i) => note(q, i));

let asked: string[];
beforeEach(() => {
  asked = [];
  const fake: Transport = {
    kind: 'devhost',
    invoke: async () => null,
    invokeBytes: async (_command, args) => {
      const { query } = args as { query: string };
      asked.push(query);
      const text = JSON.stringify({ ok: true, value: { notes: notesOf(query), totalLines: 80, totalNotes: 90 } });
      return { bytes: new TextEncoder().encode(text), status: 200 };
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  useSearchStore.getState().reset('/v');
});
afterEach(() => setTransport(null));

const until = async (ok: () => boolean) => {
  for (let i = 0; i < 100 && !ok(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(ok()).toBe(true);
};
const state = () => useSearchStore.getState();

it('shows the first screenful of a long answer, then all of it as the same answer', async () => {
  const seen: ReturnType<typeof state>[] = [];
  const stop = useSearchStore.subscribe((s) => seen.push(s));
  state().apply({ query: 'a', folder: null, tag: null });
  await until(() => state().results?.notes.length === 80);
  stop();
  const shown = seen.filter((s) => s.results).map((s) => s.results!.notes.length);
  expect(shown).toHaveLength(2);
  expect(shown[0]).toBeGreaterThan(5);
  expect(shown[0]).toBeLessThan(80);
  const [first, last] = seen.filter((s) => s.results);
  expect(first.results!.notes).toEqual(notesOf('a').slice(0, shown[0]));
  expect(first.results!.totalNotes).toBe(90);
  expect(first.noteCount).toBe(80);
  expect(first.loading).toBe(false);
  expect(last.results!.notes).toEqual(notesOf('a'));
  expect(last.answer).toBe(first.answer);
});

it('keeps the rest of an answer out of the next one', async () => {
  state().apply({ query: 'a', folder: null, tag: null });
  await until(() => state().results !== null);
  const a = state().answer;
  state().apply({ query: 'b', folder: null, tag: null });
  await until(() => state().answer > a);
  await until(() => state().results!.notes.length === 80);
  await new Promise((r) => setTimeout(r, 150));
  expect(asked).toEqual(['a', 'b']);
  expect(state().results!.notes).toEqual(notesOf('b'));
});

it('drops an answer still being read when the query is cleared', async () => {
  state().apply({ query: 'a', folder: null, tag: null });
  await until(() => state().results !== null);
  state().apply({ query: '', folder: null, tag: null });
  await new Promise((r) => setTimeout(r, 150));
  expect(state().results).toBeNull();
  expect(state().noteCount).toBe(0);
});
