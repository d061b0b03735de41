// @vitest-environment happy-dom
// The settings notices the back end keeps for the main window, each shown
// as its own toast.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { setTransport, type Transport } from '../ipc/transport';

const sonner = vi.hoisted(() => {
  const toast = Object.assign(vi.fn(), { error: vi.fn(), warning: vi.fn() });
  return { toast };
});
vi.mock('sonner', () => sonner);

const { showSettingsNotices } = await import('./settingsNotices');

let answer: () => Promise<unknown>;
beforeEach(() => {
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command) => (command === 'take_settings_notices' ? answer() : null),
    subscribe: () => () => {},
  };
  setTransport(fake);
  sonner.toast.error.mockClear();
  sonner.toast.warning.mockClear();
});
afterEach(() => setTransport(null));

test('a file set aside and a failed save are told, each in its words', async () => {
  answer = async () => [
    { kind: 'setAside', file: '/h/config.json', aside: '/h/config.json.bad-17' },
    { kind: 'saveFailed', file: '/h/config.json', message: 'io error: Read-only file system (os error 30)' },
  ];
  await showSettingsNotices();
  const [text, options] = sonner.toast.warning.mock.calls[0];
  expect(text).toBe('The settings file could not be read and was set aside as /h/config.json.bad-17');
  expect(options).toMatchObject({
    description: 'Agent access to your vaults was turned off. Turn it on again in Settings → Agents (MCP).',
    duration: Infinity,
  });
  expect(sonner.toast.error.mock.calls).toEqual([
    ['Could not save the settings to /h/config.json', { description: 'io error: Read-only file system (os error 30)' }],
  ]);
});

test('nothing to tell, or no answer, shows nothing', async () => {
  for (const a of [async () => [], async () => Promise.reject(new Error('gone'))]) {
    answer = a;
    await showSettingsNotices();
  }
  expect(sonner.toast.warning).not.toHaveBeenCalled();
  expect(sonner.toast.error).not.toHaveBeenCalled();
});
