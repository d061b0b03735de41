import { afterEach, beforeEach, expect, it } from 'vitest';
import { setTransport, type Transport } from '../ipc/transport';
import { openingKey, takeOpeningGuard } from './openingGuard';

let written: string[][];
let fail = false;

beforeEach(() => {
  written = [];
  fail = false;
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      if (command === 'set_opening_notes') written.push((args as { keys: string[] }).keys);
      if (fail) throw { kind: 'io', message: 'io error: read-only' };
      return null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});
afterEach(() => setTransport(null));

it('lists a key while any guard of it is open and writes the whole list each time', async () => {
  const a = openingKey('/v', 'vault:a.md');
  const b = openingKey('/v', 'vault:b.md');
  expect(a).toBe('/v\nvault:a.md');
  const first = takeOpeningGuard(a);
  const second = takeOpeningGuard(a);
  const other = takeOpeningGuard(b);
  await Promise.all([first.ready, second.ready, other.ready]);
  expect(written).toEqual([[a], [a], [a, b]]);

  first.release();
  first.release(); // once only
  expect(written).toHaveLength(3);
  second.release();
  other.release();
  expect(written.slice(3)).toEqual([[b], []]);
});

it('a shown note is released later, and a failed write still lets the note open', async () => {
  fail = true;
  let pending: (() => void) | null = null;
  const g = takeOpeningGuard(openingKey('/v', 'external:/x/c.md'), (fn) => (pending = fn));
  await expect(g.ready).resolves.toBeUndefined();
  g.settle();
  expect(written).toHaveLength(1);
  pending!();
  expect(written.at(-1)).toEqual([]);
});
