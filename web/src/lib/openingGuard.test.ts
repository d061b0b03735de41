// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, it } from 'vitest';
import { setTransport, type Transport } from '../ipc/transport';
import { openingKey, openingWritesDone, takeOpeningAtUnload, takeOpeningGuard, watchPageUnload } from './openingGuard';

let written: string[][];
let fail = false;
let delay: (n: number) => number = () => 0;
let calls = 0;

// The writes asked for so far, landed: a fixed wait would let a slow write
// of one test land in the next one's list on a busy machine.
const flush = () => openingWritesDone();

beforeEach(() => {
  written = [];
  fail = false;
  delay = () => 0;
  calls = 0;
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      if (command !== 'set_opening_notes') return null;
      const keys = (args as { keys: string[] }).keys;
      await new Promise((r) => setTimeout(r, delay(calls++)));
      written.push(keys);
      if (fail) throw { kind: 'io', message: 'io error: read-only' };
      return null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});
afterEach(async () => {
  await openingWritesDone();
  setTransport(null);
});

it('lists a key while any guard of it is open and writes the whole list each time', async () => {
  const a = openingKey('/v', 'vault:a.md');
  const b = openingKey('/v', 'vault:b.md');
  expect(a).toBe('/v\nvault:a.md');
  const first = takeOpeningGuard(a);
  await first.ready;
  expect(written).toEqual([[a]]);
  const second = takeOpeningGuard(a);
  const other = takeOpeningGuard(b);
  await Promise.all([second.ready, other.ready]);
  expect(written.at(-1)).toEqual([a, b]);

  const count = written.length;
  first.release();
  first.release(); // once only
  await flush();
  expect(written).toHaveLength(count);
  second.release();
  await flush();
  expect(written.at(-1)).toEqual([b]);
  other.release();
  await flush();
  expect(written.at(-1)).toEqual([]);
});

it('writes one after another, so a slow write never lands after a later one', async () => {
  // The first write takes long; without an order the empty list would land
  // first and the stale one after it.
  delay = (n) => (n === 0 ? 40 : 0);
  const g = takeOpeningGuard(openingKey('/v', 'vault:slow.md'));
  g.release();
  await flush();
  // Past the slow write's own time too, should the writes not queue.
  await new Promise((r) => setTimeout(r, 80));
  expect(written.at(-1)).toEqual([]);
});

it('a shown note is released later, and a failed write still lets the note open', async () => {
  fail = true;
  let pending: (() => void) | null = null;
  const g = takeOpeningGuard(openingKey('/v', 'external:/x/c.md'), (fn) => (pending = fn));
  await expect(g.ready).resolves.toBeUndefined();
  g.settle();
  expect(written).toHaveLength(1);
  pending!();
  await flush();
  expect(written.at(-1)).toEqual([]);
});

it('notes the keys still being opened when the page goes away, once', async () => {
  const stop = watchPageUnload();
  const a = openingKey('/v', 'vault:a.md');
  const guard = takeOpeningGuard(a);
  await guard.ready;
  window.dispatchEvent(new Event('pagehide'));
  expect([...takeOpeningAtUnload()]).toEqual([a]);
  expect([...takeOpeningAtUnload()]).toEqual([]);
  // A page with nothing being opened notes nothing.
  window.dispatchEvent(new Event('pagehide'));
  expect([...takeOpeningAtUnload()]).toEqual([]);
  guard.release();
  stop();
});
