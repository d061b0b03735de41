import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { quickSearch } from './quickSearch';
import type { SearchHit } from '../../models/search/types';

const hit = (title: string): SearchHit => ({ rel: `${title}.md`, title, snippet: '', titleMatch: true, term: title });

let pending: { text: string; resolve(h: SearchHit[]): void; reject(e: unknown): void }[];
let shown: string[][];

beforeEach(() => {
  vi.useFakeTimers();
  pending = [];
  shown = [];
});
afterEach(() => vi.useRealTimers());

const make = () =>
  quickSearch(
    (text) => new Promise((resolve, reject) => pending.push({ text, resolve, reject })),
    (hits) => shown.push(hits.map((h) => h.title)),
  );

it('sends one search for a burst of keys, trimmed, after the pause', () => {
  const q = make();
  q.input('a');
  vi.advanceTimersByTime(60);
  q.input(' ab ');
  vi.advanceTimersByTime(119);
  expect(pending).toHaveLength(0);
  vi.advanceTimersByTime(1);
  expect(pending.map((p) => p.text)).toEqual(['ab']);
});

it('drops an answer to an earlier text that arrives after the answer to the last one', async () => {
  const q = make();
  q.input('al');
  vi.advanceTimersByTime(120);
  q.input('alpha');
  vi.advanceTimersByTime(120);
  pending[1].resolve([hit('alpha')]);
  await vi.runAllTimersAsync();
  pending[0].resolve([hit('al-stale')]);
  await vi.runAllTimersAsync();
  expect(shown).toEqual([['alpha']]);
});

it('drops an answer to an earlier text while a newer one is still on its way', async () => {
  const q = make();
  q.input('be');
  vi.advanceTimersByTime(120);
  q.input('beta');
  pending[0].resolve([hit('be')]);
  await vi.runAllTimersAsync();
  expect(shown).toEqual([]);
});

it('empties the hits at once for a blank text, and a failure gives none', async () => {
  const q = make();
  q.input('x');
  vi.advanceTimersByTime(120);
  pending[0].reject(new Error('down'));
  await vi.runAllTimersAsync();
  q.input('   ');
  expect(shown).toEqual([[], []]);
  expect(pending).toHaveLength(1);
});

it('takes nothing once cancelled (the palette closed)', async () => {
  const q = make();
  q.input('gamma');
  vi.advanceTimersByTime(120);
  q.cancel();
  pending[0].resolve([hit('gamma')]);
  q.input('delta');
  q.cancel();
  await vi.runAllTimersAsync();
  expect(shown).toEqual([]);
  expect(pending).toHaveLength(1);
});
