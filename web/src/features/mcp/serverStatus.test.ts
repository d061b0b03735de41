// The Server row's words follow the connection: access off wins over a
// running endpoint, the endpoint names its last client, stdio agents are
// listed.
import { describe, expect, it } from 'vitest';
import { lookup } from '../../texts';
import { asMcpStatus } from '../agents/mcpStore';
import { serverStatusText } from './McpPage';

const t = (key: string, values?: Record<string, string | number>) => lookup('en', key, values, true);
const status = (patch: Record<string, unknown>, server: Record<string, unknown> = {}) =>
  asMcpStatus({
    vaultPath: '/v',
    access: 'readWrite',
    sessions: [],
    executable: '/x',
    installedAt: null,
    server: { running: false, port: 0, token: '', activity: null, ...server },
    ...patch,
  })!;

describe('the server row', () => {
  it.each([
    ['access off, endpoint running', status({ access: 'off' }, { running: true, port: 13200 }), 'Agent access is off'],
    ['endpoint running', status({}, { running: true, port: 13200 }), 'MCP server active on port 13200'],
    [
      'endpoint with a last client',
      status({}, { running: true, port: 13200, activity: { lastClient: 'Cursor' } }),
      'MCP server active on port 13200 · last used by Cursor',
    ],
    [
      'stdio agents',
      status({ sessions: [{ client: 'Claude' }, { client: 'Codex' }] }),
      'Connected · Claude, Codex (stdio)',
    ],
    ['nobody', status({}), 'MCP server is off'],
  ])('%s', (_, s, text) => expect(serverStatusText(s, t)).toBe(text));
});
