import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport, type EventHandler, type Transport } from '../../ipc/transport';
import type { Link, NoteRef } from '../../ipc/types';
import { dispatchLinks, noteRefOf, startArrivals, type Arrivals } from './arrivals';

describe('noteRefOf', () => {
  it.each([
    ['/v/notes/a.md', { kind: 'vault', rel: 'a.md' }],
    ['/v/notes/sub/b.md', { kind: 'vault', rel: 'sub/b.md' }],
    ['/v/notes2/a.md', { kind: 'external', path: '/v/notes2/a.md' }],
    ['/v/a.md', { kind: 'external', path: '/v/a.md' }],
    ['/elsewhere/v/notes/a.md', { kind: 'external', path: '/elsewhere/v/notes/a.md' }],
    ['/v/notes/../x.md', { kind: 'external', path: '/v/notes/../x.md' }],
    ['/v/notes/./sub//c.md', { kind: 'vault', rel: 'sub/c.md' }],
    ['/v/other/../notes/d.md', { kind: 'vault', rel: 'd.md' }],
  ])('%s', (path, ref) => {
    expect(noteRefOf('/v', path)).toEqual(ref);
    expect(noteRefOf('/v/', path)).toEqual(ref);
  });
});

type Seen = [string, unknown, unknown?];

function recorder(): Arrivals & { seen: Seen[] } {
  const seen: Seen[] = [];
  return {
    seen,
    showNote: (note: NoteRef, text) => seen.push(['note', note, text]),
    showFolder: (rel) => seen.push(['folder', rel]),
    openSearch: (q) => seen.push(['search', q]),
    showInvalidLink: (reason) => seen.push(['invalid', reason]),
  };
}

it('dispatches each kind of link in order', () => {
  const links: Link[] = [
    { kind: 'note', rel: 'a.md', text: 'Buy milk' },
    { kind: 'folder', rel: '' },
    { kind: 'search', query: 'garden' },
    { kind: 'invalid', reason: 'open a vault first' },
  ];
  const to = recorder();
  dispatchLinks(links, to);
  expect(to.seen).toEqual([
    ['note', { kind: 'vault', rel: 'a.md' }, 'Buy milk'],
    ['folder', ''],
    ['search', 'garden'],
    ['invalid', 'open a vault first'],
  ]);
});

describe('startArrivals', () => {
  let calls: string[];
  let handlers: Set<EventHandler>;
  let answers: Record<string, () => Promise<unknown>>;

  const emit = (event: string, payload: unknown) => [...handlers].forEach((h) => h(event, payload));
  const settle = () => new Promise((r) => setTimeout(r, 0));

  beforeEach(() => {
    calls = [];
    handlers = new Set();
    answers = {};
    const fake: Transport = {
      kind: 'devhost',
      invoke: (command) => {
        calls.push(command);
        return (answers[command] ?? (async () => []))();
      },
      subscribe: (h) => {
        handlers.add(h);
        return () => handlers.delete(h);
      },
    };
    setTransport(fake);
  });
  afterEach(() => setTransport(null));

  it('opens files that came during restore first, then the taken ones, then the links', async () => {
    let finishRestore: () => void = () => {};
    const restore = () => new Promise<void>((r) => (finishRestore = r));
    answers.take_opened_external_notes = async () => [{ path: '/x/b.md', title: 'b' }];
    answers.take_open_links = async () => [{ kind: 'search', query: 'q' }];
    const to = recorder();
    const stop = startArrivals('/v', to, restore);
    await settle();
    emit('open-markdown', [{ path: '/v/notes/a.md', title: 'a' }]);
    emit('vaskel-open-link', null);
    expect(to.seen).toEqual([]);
    finishRestore();
    await settle();
    await settle();
    expect(to.seen).toEqual([
      ['note', { kind: 'vault', rel: 'a.md' }, null],
      ['note', { kind: 'external', path: '/x/b.md' }, null],
      ['search', 'q'],
    ]);
    // The link event during restore asked nothing: the links were taken once.
    expect(calls.filter((c) => c === 'take_open_links')).toHaveLength(1);
    stop();
  });

  it('after start-up takes what the events announce, and the event list when taking fails', async () => {
    const to = recorder();
    const stop = startArrivals('/v', to);
    await settle();
    answers.take_open_links = async () => [{ kind: 'folder', rel: 'sub' }];
    emit('vaskel-open-link', null);
    answers.take_opened_external_notes = async () => {
      throw { kind: 'other', message: 'state lock poisoned' };
    };
    emit('open-markdown', [{ path: '/x/c.md', title: 'c' }]);
    await settle();
    expect(to.seen).toEqual([
      ['folder', 'sub'],
      ['note', { kind: 'external', path: '/x/c.md' }, null],
    ]);
    stop();
    expect(handlers.size).toBe(0);
    emit('vaskel-open-link', null);
    await settle();
    expect(to.seen).toHaveLength(2);
  });

  it('a vault left during restore opens nothing', async () => {
    let finishRestore: () => void = () => {};
    answers.take_opened_external_notes = async () => [{ path: '/x/b.md', title: 'b' }];
    answers.take_open_links = async () => [{ kind: 'search', query: 'q' }];
    const to = recorder();
    const stop = startArrivals('/v', to, () => new Promise<void>((r) => (finishRestore = r)));
    await settle();
    stop();
    finishRestore();
    await settle();
    await settle();
    expect(to.seen).toEqual([]);
  });
});
