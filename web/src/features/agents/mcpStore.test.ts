// The agent server state as the status bar reads it: the connection, who
// is connected, and the indicator's words.
import { describe, expect, it } from 'vitest';
import { lookup } from '../../texts';
import { asMcpStatus, connectedClients, connectionState, mcpIndicatorLabel } from './mcpStore';

const t = (key: string, values?: Record<string, string | number>) => lookup('en', key, values, true);
const status = (patch: Record<string, unknown> = {}, server: Record<string, unknown> = {}) =>
  asMcpStatus({
    vaultPath: '/v',
    access: 'readWrite',
    sessions: [],
    executable: '/bin/vaskel',
    installedAt: null,
    server: { running: false, port: 0, token: '', activity: null, ...server },
    ...patch,
  });

describe('the connection', () => {
  it.each([
    ['no status at all', null, 'off', [], 'Agent access is off'],
    ['no vault', status({ vaultPath: null }), 'off', [], 'Agent access is off'],
    [
      'access off, even with a session',
      status({ access: 'off', sessions: [{ client: 'Claude' }] }),
      'off',
      ['Claude'],
      'Agent access is off',
    ],
    ['the server running', status({}, { running: true, port: 4217 }), 'server', [], 'MCP server active on port 4217'],
    [
      'the server with clients',
      status({ sessions: [{ client: 'Codex' }] }, { running: true, port: 4217, activity: { lastClient: 'Cursor' } }),
      'server',
      ['Codex', 'Cursor'],
      'MCP server active on port 4217 · Codex, Cursor',
    ],
    [
      'stdio sessions',
      status({ sessions: [{ client: 'Claude' }, { client: '' }, { client: 'Claude' }] }),
      'stdio',
      ['Claude', 'agent'],
      'MCP connected · Claude, agent',
    ],
    ['nobody', status(), 'idle', [], 'MCP server is off'],
    [
      'a last client of a stopped server does not count',
      status({}, { activity: { lastClient: 'Cursor' } }),
      'idle',
      [],
      'MCP server is off',
    ],
  ])('%s', (_, s, state, clients, label) => {
    expect(connectionState(s)).toBe(state);
    expect(connectedClients(s)).toEqual(clients);
    expect(mcpIndicatorLabel(s, t)).toBe(label);
  });

  it('reads an answer that is no status as none, and an unknown access as read only', () => {
    expect(asMcpStatus(null)).toBeNull();
    expect(asMcpStatus('x')).toBeNull();
    expect(status({ access: 'everything' })!.access).toBe('readOnly');
  });
});
