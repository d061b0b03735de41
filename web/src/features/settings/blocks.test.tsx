// @vitest-environment happy-dom
// The settings building blocks against a recording back end: which rows a
// search leaves, the toggle row's read, write, broadcast and put-back, and
// the segmented control's keys.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { mount } from '../../testing/mount';
import { FreeRow, Group, Row, SettingsQuery } from '../../components/settings/layout';
import { settingsQuery } from '../../components/settings/search';
import { Segmented } from './Segmented';
import { ToggleRow } from './ToggleRow';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../components/toast', () => ({
  toastError: (e: { message?: string }) => toasts.push(String(e?.message ?? e)),
  notify: () => {},
}));

let calls: string[];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;

beforeEach(() => {
  calls = [];
  toasts.length = 0;
  answers = {};
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      const a = args as Record<string, unknown>;
      if (command === 'shell:event.emit') {
        const { source: _source, ...payload } = a.payload as Record<string, unknown>;
        calls.push(`broadcast ${JSON.stringify(payload)}`);
        return null;
      }
      calls.push(`${command} ${JSON.stringify(a)}`);
      const answer = answers[command];
      return answer ? answer(a) : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});
afterEach(() => {
  setTransport(null);
});

async function render(node: React.ReactNode) {
  return mount(node);
}

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

describe('the search', () => {
  const Groups = ({ query }: { query: string }) => (
    <SettingsQuery.Provider value={settingsQuery(query)}>
      <Group title="Backup" hint="A dated zip of your notes" keywords="backup zip dropbox">
        <Row label="Backup folder" hint={<span>/Users/ann/Dropbox</span>} keywords="/Users/ann/Dropbox" />
        <Row label="Automatic backup" hint="Runs once a day" />
      </Group>
      <Group title="Writing" keywords="focus">
        <Row label="Animated cursor" hint="Adds a few redraws while moving." keywords="caret 光标" />
        <Row label="Outline interaction sound" hint={<b>drawn, not searched</b>} />
        <FreeRow label="Command" keywords="picgo">
          <input />
        </FreeRow>
      </Group>
    </SettingsQuery.Provider>
  );
  const shown = (host: HTMLElement) =>
    [...host.querySelectorAll('[data-setting-row]')].map((r) => r.getAttribute('data-label'));

  it.each([
    ['', ['Backup folder', 'Automatic backup', 'Animated cursor', 'Outline interaction sound', 'Command']],
    ['  DROPBOX ', ['Backup folder', 'Automatic backup']],
    ['dated zip', ['Backup folder', 'Automatic backup']],
    ['once a day', ['Automatic backup']],
    ['redraws', ['Animated cursor']],
    ['光标', ['Animated cursor']],
    ['/users/ann', ['Backup folder']],
    ['picgo', ['Command']],
    ['command', ['Command']],
    ['not searched', []],
    ['zzqx', []],
  ])('%j leaves %j', async (query, rows) => {
    const host = await render(<Groups query={query} />);
    expect(shown(host)).toEqual(rows);
  });
});

describe('a toggle row', () => {
  const row = (
    read: () => Promise<unknown>,
    write: (on: boolean) => Promise<unknown> = () => Promise.resolve(null),
  ) => <ToggleRow label="Paragraph focus" read={read} write={write} fallback={false} field="paragraphFocus" />;
  const toggle = () => document.querySelector<HTMLButtonElement>('[role="switch"]')!;
  const isOn = () => toggle().getAttribute('aria-checked');

  it('shows the fallback until the read answers with a boolean', async () => {
    let answer!: (v: unknown) => void;
    await render(row(() => new Promise((r) => (answer = r))));
    expect(isOn()).toBe('false');
    await act(async () => answer(true));
    expect(isOn()).toBe('true');
  });

  it.each([
    ['a failed read', () => Promise.reject(new Error('no'))],
    ['an answer that is no boolean', () => Promise.resolve('yes')],
  ])('keeps the fallback after %s', async (_, read) => {
    await render(row(read));
    await settle();
    expect(isOn()).toBe('false');
  });

  it('shows a change at once, broadcasts it and writes it', async () => {
    const writes: boolean[] = [];
    await render(
      row(
        () => Promise.resolve(false),
        async (on) => void writes.push(on),
      ),
    );
    await settle();
    await act(async () => toggle().click());
    expect(isOn()).toBe('true');
    expect(writes).toEqual([true]);
    expect(calls).toEqual(['broadcast {"paragraphFocus":true}']);
    expect(toasts).toEqual([]);
  });

  it('puts the old value back, broadcasts it again and says why when the write fails', async () => {
    await render(
      row(
        () => Promise.resolve(false),
        () => Promise.reject({ kind: 'io', message: 'io error: disk full' }),
      ),
    );
    await settle();
    await act(async () => toggle().click());
    await settle();
    expect(isOn()).toBe('false');
    expect(calls).toEqual(['broadcast {"paragraphFocus":true}', 'broadcast {"paragraphFocus":false}']);
    expect(toasts).toEqual(['io error: disk full']);
  });

  it('lets a late read not undo a change already made', async () => {
    let answer!: (v: unknown) => void;
    await render(row(() => new Promise((r) => (answer = r))));
    await act(async () => toggle().click());
    await act(async () => answer(false));
    expect(isOn()).toBe('true');
  });
});

describe('the segmented control', () => {
  it('moves the choice with the arrow keys, round the ends', async () => {
    const picked: string[] = [];
    const options = [
      { value: 'system', label: 'Auto' },
      { value: 'light', label: 'Light' },
      { value: 'dark', label: 'Dark' },
    ];
    await render(<Segmented label="Mode" value="system" options={options} onChange={(v) => picked.push(v)} />);
    const group = document.querySelector('[role="radiogroup"]')!;
    const key = (k: string) =>
      act(async () => void group.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));
    await key('ArrowRight');
    await key('ArrowLeft');
    await key('Enter');
    expect(picked).toEqual(['light', 'dark']);
    const radios = [...document.querySelectorAll('[role="radio"]')];
    expect(radios.map((r) => [r.getAttribute('aria-checked'), r.getAttribute('tabindex')])).toEqual([
      ['true', '0'],
      ['false', '-1'],
      ['false', '-1'],
    ]);
  });
});
