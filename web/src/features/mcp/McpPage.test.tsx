// @vitest-environment happy-dom
// The agent settings page against a recording back end: nothing but a
// line without a vault; every action holds the buttons until it ends and
// shows a failure's message, leaving the last status shown.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { mount } from '../../testing/mount';
import { useMcpStore } from '../agents/mcpStore';
import { McpPage } from './McpPage';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../components/toast', () => ({
  toastError: (e: { message?: string }) => toasts.push(String(e?.message ?? e)),
  notify: (text: string) => toasts.push(text),
}));

let calls: string[];
let answers: Record<string, () => unknown>;

const STATUS = {
  vaultPath: '/Users/ann/Notes',
  access: 'readOnly',
  sessions: [],
  executable: '/Applications/Vaskel.app/Contents/MacOS/vaskel',
  installedAt: null,
  server: { running: false, port: 13200, token: '', activity: null },
};

beforeEach(() => {
  calls = [];
  toasts.length = 0;
  answers = { mcp_status: () => STATUS };
  useMcpStore.setState({ status: null });
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command) => {
      calls.push(command);
      const answer = answers[command];
      return answer ? answer() : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});
afterEach(() => {
  setTransport(null);
});

async function show() {
  const host = await mount(<McpPage />);
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  return host;
}

const buttons = () => [...document.querySelectorAll('button')].filter((b) => b.getAttribute('role') === null);

describe('the agent settings page', () => {
  it('shows only a line while no vault is known', async () => {
    answers.mcp_status = () => ({ ...STATUS, vaultPath: null });
    const host = await show();
    expect(host.textContent).toBe('Open a vault first.');
  });

  it('holds every button while a command runs, then shows its failure and the last status', async () => {
    let fail!: (e: unknown) => void;
    answers.mcp_server_start = () => new Promise((_, reject) => (fail = reject));
    const host = await show();
    expect(host.querySelector('[data-testid="mcp-server-status"]')!.textContent).toBe('MCP server is off');
    const connect = buttons().find((b) => b.textContent === 'Connect')!;
    await act(async () => connect.click());
    expect(
      buttons()
        .filter((b) => b.textContent !== '' && !b.dataset.testid)
        .map((b) => [b.textContent, b.disabled]),
    ).toEqual([
      ['Connect', true],
      ['Regenerate', true],
      ['Install', true],
    ]);
    expect(host.querySelector('select')!.disabled).toBe(true);
    await act(async () => fail({ kind: 'io', message: 'io error: address in use' }));
    expect(toasts).toEqual(['io error: address in use']);
    expect(buttons().find((b) => b.textContent === 'Connect')!.disabled).toBe(false);
    expect(calls.filter((c) => c !== 'mcp_status')).toEqual(['mcp_server_start']);
  });

  it('names the folder the link went to when it is not on the PATH', async () => {
    answers.mcp_install_cli = () => ({ path: '/Users/ann/.local/bin/vaskel', onPath: false });
    await show();
    await act(async () =>
      buttons()
        .find((b) => b.textContent === 'Install')!
        .click(),
    );
    expect(toasts).toEqual(['Installed. Add /Users/ann/.local/bin to your PATH to run it by name.']);
  });
});
