import { describe, expect, it, vi } from 'vitest';
import {
  desktopTransport,
  devhostTransport,
  labelFromSearch,
  readBytes,
  readReply,
  streamedBytes,
  streamedText,
  type EventSourceLike,
} from './transport';

const reply = (body: string, status = 200) => new Response(body, { status });

describe('readReply', () => {
  it.each([
    ['a value', '{"ok":true,"value":{"a":1}}', { a: 1 }],
    ['null', '{"ok":true,"value":null}', null],
    ['no value at all', '{"ok":true}', null],
  ])('resolves with %s', async (_l, body, value) => {
    await expect(readReply(reply(body))).resolves.toEqual(value);
  });

  it.each([
    [
      'the error object',
      '{"ok":false,"error":{"kind":"io","message":"io error: x"}}',
      { kind: 'io', message: 'io error: x' },
    ],
    ['the plain error text', '{"ok":false,"error":"Command x not found"}', 'Command x not found'],
    ['a refusal page', 'Forbidden', 'Forbidden'],
    ['an empty refusal by its status', '', 'HTTP 403'],
  ])('rejects with %s', async (_l, body, error) => {
    await expect(readReply(reply(body, body === '' ? 403 : 200))).rejects.toEqual(error);
  });

  it('rejects a JSON body that is no reply', async () => {
    await expect(readReply(reply('[1,2]'))).rejects.toMatch(/^malformed reply/);
  });
});

describe('streamedText', () => {
  // A body that arrives in the given pieces of bytes, its length told.
  const pieces = (...parts: number[][]) =>
    new Response(
      new ReadableStream<Uint8Array>({
        start(c) {
          for (const p of parts) c.enqueue(new Uint8Array(p));
          c.close();
        },
      }),
      { headers: { 'content-length': String(parts.reduce((n, p) => n + p.length, 0)) } },
    );
  const bytes = (s: string) => [...new TextEncoder().encode(s)];

  it.each([
    ['no bytes at all', [], ''],
    ['one piece', [bytes('{"ok":true}')], '{"ok":true}'],
    // "é" is two bytes; the pieces part between them.
    ['a character cut between two pieces', [bytes('{"a":"caf').concat(0xc3), [0xa9, ...bytes('"}')]], '{"a":"café"}'],
    ['a leading byte order mark', [[0xef, 0xbb, 0xbf], bytes('[1]')], '[1]'],
    ['a byte that is no UTF-8', [bytes('a'), [0xff], bytes('b')], 'a\ufffdb'],
  ])('reads %s as text() does', async (_l, parts, text) => {
    expect(await streamedText(pieces(...parts), -1)).toBe(text);
    expect(await pieces(...parts).text()).toBe(text);
  });

  // Only a large reply is worth reading piece by piece; the rest is read
  // whole, as the browser's tools see it too.
  it.each([
    ['a small reply', { 'content-length': '11' }, false],
    ['a reply of unknown length', undefined, false],
    ['a large reply', { 'content-length': String(200 * 1024) }, true],
  ])('reads %s piece by piece: %s', async (_l, headers, streamed) => {
    const response = new Response('{"ok":true}', headers ? { headers } : undefined);
    const whole = vi.spyOn(response, 'text');
    expect(await streamedText(response)).toBe('{"ok":true}');
    expect(whole).toHaveBeenCalledTimes(streamed ? 0 : 1);
  });

  it('reads a body of many pieces in order', async () => {
    const text = Array.from({ length: 500 }, (_, i) => `line ${i} ∑\n`).join('');
    const all = bytes(text);
    const parts = Array.from({ length: 37 }, (_, i) => all.slice(i * 200, i === 36 ? undefined : (i + 1) * 200));
    expect(await streamedText(pieces(...parts), 0)).toBe(text);
  });
});

describe('streamedBytes', () => {
  // A body in pieces whose told length may be wrong.
  const told = (length: number, ...parts: number[][]) =>
    new Response(
      new ReadableStream<Uint8Array>({
        start(c) {
          for (const p of parts) c.enqueue(new Uint8Array(p));
          c.close();
        },
      }),
      { headers: { 'content-length': String(length) } },
    );
  const a = Array.from({ length: 300 }, (_, i) => i % 251);
  it.each([
    ['its told length', a.length],
    ['more than told', 100],
    ['less than told', 1000],
  ])('gathers a body of %s', async (_l, length) => {
    expect([...(await streamedBytes(told(length, a.slice(0, 120), a.slice(120)), 0))]).toEqual(a);
  });

  it('reads the same value as a whole read', async () => {
    const body = '{"ok":true,"value":{"a":"é"}}';
    const bytes = await streamedBytes(reply(body));
    expect(readBytes({ bytes, status: 200 })).toEqual(await readReply(reply(body)));
  });
});

describe('labelFromSearch', () => {
  it.each([
    ['?window=settings', 'settings'],
    ['?window=print&x=1', 'print'],
    ['', null],
    ['?other=1', null],
  ])('%s', (search, label) => expect(labelFromSearch(search)).toBe(label));
});

describe('desktop bridge', () => {
  it('posts the arguments as JSON to the ipc scheme', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => reply('{"ok":true,"value":[]}'));
    const t = desktopTransport({} as Window, fetch);
    await expect(t.invoke('load_tree', {})).resolves.toEqual([]);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('ipc://localhost/load_tree');
    expect(init.method).toBe('POST');
    expect(JSON.parse(init.body as string)).toEqual({});
  });

  it('reads the bytes of a reply from the same address', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => reply('{"ok":true,"value":1}', 201));
    const got = await desktopTransport({} as Window, fetch).invokeBytes!('search_vault', { query: 'q' });
    expect(new TextDecoder().decode(got.bytes)).toBe('{"ok":true,"value":1}');
    expect(got.status).toBe(201);
    expect(fetch.mock.calls[0][0]).toBe('ipc://localhost/search_vault');
  });

  it('encodes the names of shell commands', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => reply('{"ok":true,"value":null}'));
    await desktopTransport({} as Window, fetch).invoke('shell:event.emit', { event: 'x' });
    expect(fetch.mock.calls[0][0]).toBe('ipc://localhost/shell%3Aevent.emit');
  });

  it('hands the shell events to the subscribers with the parsed payload', () => {
    const win = {} as Window;
    const t = desktopTransport(win, vi.fn());
    const seen: unknown[] = [];
    const stop = t.subscribe((name, payload) => seen.push([name, payload]));
    win.__vaskel_event!('vaskel-backup', '{"ok":false}');
    win.__vaskel_event!('vaskel-vault-changed', 'null');
    win.__vaskel_event!('broken', '{');
    stop();
    win.__vaskel_event!('after', 'null');
    expect(seen).toEqual([
      ['vaskel-backup', { ok: false }],
      ['vaskel-vault-changed', null],
      ['broken', null],
    ]);
  });
});

class FakeSource implements EventSourceLike {
  listener: ((ev: { data: string }) => void) | null = null;
  closed = false;
  addEventListener(_type: 'message', l: (ev: { data: string }) => void) {
    this.listener = l;
  }
  close() {
    this.closed = true;
  }
  send(data: string) {
    this.listener?.({ data });
  }
}

describe('dev host', () => {
  it('posts to /invoke with the window label', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => reply('{"ok":true,"value":1}'));
    const t = devhostTransport('settings', fetch, () => new FakeSource());
    await expect(t.invoke('get_settings', {})).resolves.toBe(1);
    expect(fetch.mock.calls[0][0]).toBe('/invoke/get_settings?window=settings');
  });

  it('sends a large body as a Blob of the same JSON, a small one as text', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => reply('{"ok":true,"value":null}'));
    const t = devhostTransport('main', fetch, () => new FakeSource());
    const content = 'x\n'.repeat(40_000);
    await t.invoke('save_note', { rel: 'a.md', content, base: null });
    await t.invoke('read_note', { rel: 'a.md' });
    const [big, small] = fetch.mock.calls.map((c) => c[1].body);
    expect(big).toBeInstanceOf(Blob);
    expect(JSON.parse(await (big as Blob).text())).toEqual({ rel: 'a.md', content, base: null });
    expect(small).toBe('{"rel":"a.md"}');
  });

  it('keeps the events sent to every window and to its own', () => {
    const source = new FakeSource();
    const t = devhostTransport('settings', vi.fn(), () => source);
    const seen: string[] = [];
    const stop = t.subscribe((name) => seen.push(name));
    source.send('{"event":"all","window":null,"payload":null}');
    source.send('{"event":"mine","window":"settings","payload":1}');
    source.send('{"event":"theirs","window":"main","payload":1}');
    source.send('not json');
    source.send('{"window":null}');
    expect(seen).toEqual(['all', 'mine']);
    stop();
    expect(source.closed).toBe(true);
  });

  it('opens one stream for all subscribers', () => {
    let opened = 0;
    const t = devhostTransport('main', vi.fn(), () => {
      opened += 1;
      return new FakeSource();
    });
    const a = t.subscribe(() => {});
    const b = t.subscribe(() => {});
    expect(opened).toBe(1);
    a();
    b();
  });
});
