// The command client in chromium against the real command layer: every form
// of failure arrives as a CommandError, and events travel between windows.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessDir, launchBrowser, startDevhost, type Browser, type DevHost } from './support';

let host: DevHost;
let browser: Browser;
let page: Page;

interface Outcome {
  ok: boolean;
  value?: unknown;
  isCommandError?: boolean;
  kind?: string;
  message?: string;
  text?: string;
}

type Harness = Record<string, any>;

// Calls one function of the harness page (a method of the command client
// when `on` is "commandClient") and reports how it ended.
function run(fn: string, args: unknown[] = [], on?: string): Promise<Outcome> {
  return page.evaluate(
    async ([fn, args, on]) => {
      const h = (window as unknown as { harness: Harness }).harness;
      const target = on ? h[on as string] : h;
      return h.outcome(target[fn as string](...(args as unknown[])));
    },
    [fn, args, on] as const,
  );
}

const client = (method: string, ...args: unknown[]) => run(method, args, 'commandClient');

async function open(label: string) {
  await page.goto(new URL(`/?window=${label}`, host.url).toString());
  await page.waitForSelector('#root[data-ready="yes"]', { state: 'attached' });
}

beforeAll(async () => {
  host = await startDevhost({ web: harnessDir, vault: true });
  browser = await launchBrowser();
  page = browser.page;
  await open('main');
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

describe('command client against the dev host', () => {
  it('resolves with the command result', async () => {
    const r = await client('readNote', 'First note.md');
    expect(r).toEqual({ ok: true, value: '# First\n' });
  });

  it.each([
    ['an AppError', () => client('readNote', 'missing.md'), 'not_found', 'not found: missing.md'],
    ['a path out of the notes folder', () => client('readNote', '../outside.md'), 'invalid_path', undefined],
    [
      'an unknown command',
      () => run('invokeCommand', ['no_such_command']),
      'other',
      'Command no_such_command not found',
    ],
    [
      'a missing argument',
      () => run('invokeCommand', ['read_note', {}]),
      'other',
      'invalid args `rel` for command `read_note`: command read_note missing required key rel',
    ],
    ['an argument of the wrong type', () => run('invokeCommand', ['read_note', { rel: 5 }]), 'other', undefined],
    [
      'a shell command the capability does not grant',
      () => run('shellCall', ['window.set_size']),
      'other',
      `shell:window.set_size not allowed on window "main": the application's capability does not grant it`,
    ],
    ['an outside link of another scheme', () => run('openUrl', ['file:///etc/passwd']), 'other', undefined],
  ] as [string, () => Promise<Outcome>, string, string | undefined][])(
    'turns %s into a CommandError',
    async (_l, call, kind, message) => {
      const r = await call();
      expect(r.ok).toBe(false);
      expect(r.isCommandError).toBe(true);
      expect(r.kind).toBe(kind);
      if (message !== undefined) expect(r.message).toBe(message);
      else expect(r.message).toBeTruthy();
    },
  );

  it('turns a bridge that cannot be reached into kind other', async () => {
    await page.route('**/invoke/**', (route) => route.abort('connectionrefused'));
    try {
      const r = await client('loadTree');
      expect(r).toMatchObject({ ok: false, isCommandError: true, kind: 'other' });
      expect(r.message).toMatch(/fetch/i);
    } finally {
      await page.unroute('**/invoke/**');
    }
  });

  it('turns a reply that is no reply into kind other with its text', async () => {
    await page.route('**/invoke/**', (route) => route.fulfill({ status: 502, body: 'Bad gateway' }));
    try {
      expect(await client('loadTree')).toMatchObject({
        ok: false,
        isCommandError: true,
        kind: 'other',
        message: 'Bad gateway',
      });
    } finally {
      await page.unroute('**/invoke/**');
    }
  });

  it('lets overlapping calls finish on their own', async () => {
    const r = await page.evaluate(async () => {
      const h = (window as unknown as { harness: Harness }).harness;
      const [a, b] = await Promise.allSettled([h.commandClient.readNote('missing.md'), h.commandClient.loadTree()]);
      return [a.status, b.status, b.status === 'fulfilled' ? Array.isArray(b.value) : false];
    });
    expect(r).toEqual(['rejected', 'fulfilled', true]);
  });
});

describe('events between windows', () => {
  it('delivers an event sent to every window and one sent to this window', async () => {
    await run('listenTo', ['vaskel:settings-changed']);
    await run('listenTo', ['for-settings']);
    await run('listenTo', ['for-main']);
    // The stream is open once the first listener is: give it a moment.
    await page.waitForTimeout(300);
    await run('emit', ['vaskel:settings-changed', { theme: 'dark', source: 't' }]);
    await run('emitTo', ['settings', 'for-settings', 1]);
    await run('emitTo', ['main', 'for-main', 2]);
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { harness: Harness }).harness.received.length))
      .toBe(2);
    const received = await page.evaluate(() => (window as unknown as { harness: Harness }).harness.received);
    expect(received).toEqual([
      { name: 'vaskel:settings-changed', payload: { theme: 'dark', source: 't' } },
      { name: 'for-main', payload: 2 },
    ]);
  });
});
