// The setup snippets: the program's path and the token quoted for a POSIX
// shell only where a shell needs it, JSON snippets that parse back to what
// the clients read, and "vaskel" once the command-line link is installed.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { lookup } from '../../texts';
import { asMcpStatus } from '../agents/mcpStore';
import { CLIENT_TABS, shellQuote, snippetFor, snippetParts, stdioLine, type ClientTab } from './snippets';

const t = (key: string, values?: Record<string, string | number>) => lookup('en', key, values, true);
const TOKEN = 'ab'.repeat(32);
const status = (executable: string, patch: { installedAt?: string | null; token?: string } = {}) =>
  asMcpStatus({
    vaultPath: '/v',
    access: 'readWrite',
    sessions: [],
    executable,
    installedAt: patch.installedAt ?? null,
    server: { running: true, port: 13200, token: patch.token ?? TOKEN, activity: null },
  })!;
const snippet = (tab: ClientTab, s = status('/usr/local/bin/vaskel')) => snippetFor(tab, snippetParts(s, t), t);
// What bash makes of a command line: its words, one a line.
const words = (line: string) =>
  execFileSync('bash', ['-c', `set -f; printf '%s\\n' ${line}`], { encoding: 'utf8' })
    .split('\n')
    .slice(0, -1);

describe('shell quoting', () => {
  it.each([
    ['/usr/local/bin/vaskel', '/usr/local/bin/vaskel'],
    ['http://127.0.0.1:13200/mcp', 'http://127.0.0.1:13200/mcp'],
    ['/Applications/Vaskel App/vaskel', `'/Applications/Vaskel App/vaskel'`],
    [`/home/o'neil/vaskel`, `'/home/o'\\''neil/vaskel'`],
    ['/tmp/$HOME/`id`/"x"\\y', `'/tmp/$HOME/\`id\`/"x"\\y'`],
    ['/tmp/a;b&c|d*', `'/tmp/a;b&c|d*'`],
    ['/tmp/笔记/vaskel', `'/tmp/笔记/vaskel'`],
    ['', `''`],
  ])('%s -> %s, which the shell reads back as it was', (word, quoted) => {
    expect(shellQuote(word)).toBe(quoted);
    expect(words(shellQuote(word))).toEqual([word]);
  });
});

describe('the snippets', () => {
  it('give each client its line, with the address and the header', () => {
    expect(CLIENT_TABS.map((c) => c.id)).toEqual(['claude', 'codex', 'gemini', 'json', 'vscode', 'desktop', 'other']);
    expect(snippet('claude').text).toBe(
      `claude mcp add vaskel --transport http http://127.0.0.1:13200/mcp --header 'Authorization: Bearer ${TOKEN}'`,
    );
    expect(snippet('gemini').text).toBe(
      `gemini mcp add --transport http --header 'Authorization: Bearer ${TOKEN}' vaskel http://127.0.0.1:13200/mcp`,
    );
    expect(snippet('codex').text).toBe('codex mcp add vaskel -- /usr/local/bin/vaskel mcp');
    expect(snippet('other').text).toBe(`http://127.0.0.1:13200/mcp\nAuthorization: Bearer ${TOKEN}`);
  });

  it('build the JSON snippets as JSON, two spaces deep', () => {
    const exe = `/opt/it's "mine"\\vaskel`;
    const s = status(exe);
    const headers = { Authorization: `Bearer ${TOKEN}` };
    expect(JSON.parse(snippet('json', s).text)).toEqual({
      mcpServers: { vaskel: { url: 'http://127.0.0.1:13200/mcp', headers } },
    });
    expect(JSON.parse(snippet('vscode', s).text)).toEqual({
      servers: { vaskel: { type: 'http', url: 'http://127.0.0.1:13200/mcp', headers } },
    });
    expect(JSON.parse(snippet('desktop', s).text)).toEqual({ mcpServers: { vaskel: { command: exe, args: ['mcp'] } } });
    expect(snippet('desktop', s).text.split('\n')[1]).toBe('  "mcpServers": {');
  });

  it('quote a path with a space where a shell reads it, and keep it plain in the JSON', () => {
    const s = status('/Applications/Vaskel App/vaskel');
    expect(snippet('codex', s).text).toBe(`codex mcp add vaskel -- '/Applications/Vaskel App/vaskel' mcp`);
    expect(snippet('claude', s).stdio).toBe(`claude mcp add vaskel -- '/Applications/Vaskel App/vaskel' mcp`);
    expect(snippet('other', s).note).toContain(`should run: '/Applications/Vaskel App/vaskel' mcp`);
    expect(JSON.parse(snippet('desktop', s).text).mcpServers.vaskel.command).toBe('/Applications/Vaskel App/vaskel');
  });

  it('use "vaskel" everywhere once the command-line link is installed', () => {
    const s = status('/Applications/Vaskel App/vaskel', { installedAt: '/home/ann/.local/bin/vaskel' });
    expect(snippet('codex', s).text).toBe('codex mcp add vaskel -- vaskel mcp');
    expect(stdioLine(snippetParts(s, t))).toBe('claude mcp add vaskel -- vaskel mcp');
    expect(snippet('other', s).note).toContain('should run: vaskel mcp');
    expect(JSON.parse(snippet('desktop', s).text).mcpServers.vaskel.command).toBe('vaskel');
  });

  it('carry the placeholder while there is no token, still one shell word', () => {
    const s = status('/usr/local/bin/vaskel', { token: '' });
    expect(snippet('claude', s).text).toBe(
      `claude mcp add vaskel --transport http http://127.0.0.1:13200/mcp --header 'Authorization: Bearer <connect first to create a token>'`,
    );
    expect(words(snippet('claude', s).text).at(-1)).toBe('Authorization: Bearer <connect first to create a token>');
    expect(JSON.parse(snippet('json', s).text).mcpServers.vaskel.headers.Authorization).toBe(
      'Bearer <connect first to create a token>',
    );
  });

  it('add the server-less line to the HTTP clients only, and their notes', () => {
    const rows = CLIENT_TABS.map(({ id }) => [id, snippet(id).note !== null, snippet(id).stdio !== null]);
    expect(rows).toEqual([
      ['claude', false, true],
      ['codex', true, false],
      ['gemini', false, true],
      ['json', true, true],
      ['vscode', true, true],
      ['desktop', true, false],
      ['other', true, false],
    ]);
  });
});
