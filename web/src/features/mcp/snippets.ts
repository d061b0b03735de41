// The setup snippets for agent clients, made from the server's status.
// Command lines quote a path or a header the POSIX way, in single quotes
// with '\'' for an embedded one, so that `$`, backticks and quotes stay
// literal when pasted into a shell; JSON snippets are built as JSON. The
// token appears in the snippets only: it is never logged.
import type { Translate } from '../../texts';
import type { McpStatus } from '../agents/mcpStore';

export type ClientTab = 'claude' | 'codex' | 'gemini' | 'json' | 'vscode' | 'desktop' | 'other';

// Tab labels are the clients' own names, shown as they are.
export const CLIENT_TABS: readonly { id: ClientTab; label: string }[] = [
  { id: 'claude', label: 'Claude Code' },
  { id: 'codex', label: 'Codex CLI' },
  { id: 'gemini', label: 'Gemini CLI' },
  { id: 'json', label: 'Cursor' },
  { id: 'vscode', label: 'VS Code' },
  { id: 'desktop', label: 'Claude Desktop' },
  { id: 'other', label: 'Other' },
];

// Words a POSIX shell takes as they are; anything else is quoted.
const SHELL_PLAIN = /^[A-Za-z0-9_@%+=:,./-]+$/;

export function shellQuote(word: string): string {
  if (SHELL_PLAIN.test(word)) return word;
  return `'${word.replace(/'/g, `'\\''`)}'`;
}

export interface SnippetParts {
  address: string;
  header: string;
  // The program as a shell command line names it.
  command: string;
  // The program as a JSON "command" value holds it.
  desktop: string;
}

export function snippetParts(status: McpStatus, t: Translate): SnippetParts {
  const installed = status.installedAt !== null;
  const token = status.server.token;
  return {
    address: `http://127.0.0.1:${status.server.port}/mcp`,
    header: `Bearer ${token || t('mcp.token.pending')}`,
    command: installed ? 'vaskel' : shellQuote(status.executable),
    desktop: installed ? 'vaskel' : status.executable,
  };
}

export interface Snippet {
  text: string;
  note: string | null;
  // The server-less alternative, for the clients that also run commands.
  stdio: string | null;
}

const json = (value: unknown) => JSON.stringify(value, null, 2);

export function stdioLine(p: SnippetParts): string {
  return `claude mcp add vaskel -- ${p.command} mcp`;
}

export function snippetFor(tab: ClientTab, p: SnippetParts, t: Translate): Snippet {
  const auth = shellQuote(`Authorization: ${p.header}`);
  const address = shellQuote(p.address);
  const stdio = stdioLine(p);
  switch (tab) {
    case 'claude':
      return { text: `claude mcp add vaskel --transport http ${address} --header ${auth}`, note: null, stdio };
    case 'codex':
      return { text: `codex mcp add vaskel -- ${p.command} mcp`, note: t('mcp.connect.codex'), stdio: null };
    case 'gemini':
      return { text: `gemini mcp add --transport http --header ${auth} vaskel ${address}`, note: null, stdio };
    case 'json':
      return {
        text: json({ mcpServers: { vaskel: { url: p.address, headers: { Authorization: p.header } } } }),
        note: t('mcp.connect.json'),
        stdio,
      };
    case 'vscode':
      return {
        text: json({ servers: { vaskel: { type: 'http', url: p.address, headers: { Authorization: p.header } } } }),
        note: t('mcp.connect.vscode'),
        stdio,
      };
    case 'desktop':
      return {
        text: json({ mcpServers: { vaskel: { command: p.desktop, args: ['mcp'] } } }),
        note: t('mcp.connect.desktop'),
        stdio: null,
      };
    case 'other':
      return {
        text: `${p.address}\nAuthorization: ${p.header}`,
        note: t('mcp.connect.other', { command: `${p.command} mcp` }),
        stdio: null,
      };
  }
}
