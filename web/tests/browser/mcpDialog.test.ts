// The main window's MCP dialog against the real back end and agents: it
// opens from the status bar and the palette; it starts the local endpoint,
// and the official MCP client connects with the token its snippet shows
// and sees the tools of the access level chosen in it; a new token locks
// the old one out; the shell snippets keep a program path full of `$`,
// quotes and backticks intact; the command-line link comes and goes; a
// stdio agent shows up; pictures in both languages and looks.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, linkSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  connectAgent,
  devhostBinary,
  distDir,
  launchBrowser,
  openMain,
  readConfig,
  shot,
  startDevhost,
  tempDir,
  toastTexts,
  type Browser,
  type DevHost,
} from './support';

// Every character a shell would read as its own, in the program's folder
// and in the vault's.
const AWKWARD = `it's $HOME "quoted" \`id\``;

let host: DevHost;
let browser: Browser;
let page: Page;
let program: string;

beforeAll(async () => {
  const base = tempDir('vaskel-mcp-');
  const bin = join(base, `bin ${AWKWARD}`);
  mkdirSync(bin);
  program = join(bin, 'vaskel-devhost');
  try {
    linkSync(devhostBinary(), program);
  } catch {
    copyFileSync(devhostBinary(), program);
  }
  const home = join(base, `home ${AWKWARD}`);
  mkdirSync(home);
  host = await startDevhost({
    web: distDir,
    vault: { 'Plan.md': '# Plan\n\nShip it.\n' },
    home,
    binary: program,
    config: { mcpServer: { port: 0 } },
  });
  browser = await launchBrowser({ width: 1100, height: 860 });
  page = browser.page;
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.url });
  await openMain(page, host);
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

const dialog = () => page.getByTestId('mcp-dialog');
const serverStatus = () => page.getByTestId('mcp-server-status').textContent();
const snippetText = () => page.getByTestId('mcp-snippet').textContent() as Promise<string>;
const tab = (name: string) => page.getByRole('tab', { name, exact: true }).click();
const button = (name: string) => dialog().getByRole('button', { name, exact: true });

async function openDialog() {
  if (await dialog().count()) return;
  await page.getByTestId('mcp-indicator').click();
  await dialog().waitFor();
}

// The address and token the Claude Code snippet holds.
async function shownEndpoint(): Promise<{ url: string; token: string }> {
  await tab('Claude Code');
  const text = await snippetText();
  const m = text.match(/--transport http (\S+) --header 'Authorization: Bearer ([0-9a-f]{64})'$/);
  if (!m) throw new Error(`no endpoint in ${text}`);
  return { url: m[1], token: m[2] };
}

async function connectHttp(url: string, token: string, name = 'Cursor'): Promise<Client> {
  const transport = new StreamableHTTPClientTransport(new URL(url), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(transport);
  return client;
}

async function toolNames(url: string, token: string): Promise<string[]> {
  const client = await connectHttp(url, token);
  try {
    return (await client.listTools()).tools.map((t) => t.name).sort();
  } finally {
    await client.close();
  }
}

describe('opening and closing', () => {
  it('opens from the status bar and the palette; Escape, Done and a click outside close it', async () => {
    await openDialog();
    expect(await dialog().getByRole('heading', { name: 'MCP Settings' }).count()).toBe(1);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);

    await page.keyboard.press('Control+k');
    await page.keyboard.type('MCP settings');
    await page.locator('[data-testid="palette-row"][data-row-id="open-mcp"]').click();
    await dialog().waitFor();
    await button('Done').click();
    await expect.poll(() => dialog().count()).toBe(0);

    await openDialog();
    await page.mouse.click(8, 400);
    await expect.poll(() => dialog().count()).toBe(0);
  });
});

describe('the endpoint', () => {
  let endpoint: { url: string; token: string };

  it('starts from the dialog; the client connects with the shown token and lists the tools of the level set here', async () => {
    await openDialog();
    expect(await serverStatus()).toBe('MCP server is off');
    expect(await button('Regenerate').isDisabled()).toBe(true);
    expect(await snippetText()).toContain("'Authorization: Bearer <connect first to create a token>'");
    await button('Connect').click();
    await expect.poll(serverStatus).toMatch(/^MCP server active on port \d+$/);
    const port = Number((await serverStatus())!.match(/\d+$/)![0]);
    await expect.poll(() => snippetText()).toMatch(/Bearer [0-9a-f]{64}'$/);
    endpoint = await shownEndpoint();
    expect(endpoint.url).toBe(`http://127.0.0.1:${port}/mcp`);
    expect(await page.getByTestId('mcp-indicator').getAttribute('data-state')).toBe('server');

    const access = dialog().getByRole('combobox', { name: 'Agent access' });
    expect(await access.inputValue()).toBe('readOnly');
    const readOnly = await toolNames(endpoint.url, endpoint.token);
    await access.selectOption('full');
    await expect.poll(() => (readConfig(host).cliAccess as Record<string, string>)?.[host.vault!]).toBe('full');
    await expect
      .poll(() => dialog().getByText('Also rename, move, and delete. Deleted notes go to the Trash.').count())
      .toBe(1);
    const full = await toolNames(endpoint.url, endpoint.token);
    expect(readOnly.length).toBeGreaterThan(0);
    expect(full.length).toBeGreaterThan(readOnly.length);
    expect(readOnly.every((name) => full.includes(name))).toBe(true);
    expect(readOnly.some((name) => /delete/.test(name))).toBe(false);
    expect(full.some((name) => /delete/.test(name))).toBe(true);

    // The endpoint's last client is named in the row.
    await expect.poll(serverStatus).toBe(`MCP server active on port ${port} · last used by Cursor`);
    await shot(page, 'mcp-dialog-server-en-light');
  });

  it('locks the old token out once a new one is made', async () => {
    await button('Regenerate').click();
    await expect
      .poll(() => toastTexts(page))
      .toContain('New token. Copy the setup command again for each agent that uses the server.');
    await expect.poll(async () => (await shownEndpoint()).token).not.toBe(endpoint.token);
    const fresh = await shownEndpoint();
    const raw = await fetch(endpoint.url, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${endpoint.token}`,
        'Content-Type': 'application/json',
        Accept: 'application/json, text/event-stream',
      },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
    });
    expect(raw.status).toBe(401);
    await expect(connectHttp(endpoint.url, endpoint.token)).rejects.toMatchObject({ code: 401 });
    expect((await toolNames(fresh.url, fresh.token)).length).toBeGreaterThan(0);
    endpoint = fresh;
  });

  it('keeps a program path full of `$`, quotes and backticks intact in the shell snippets', async () => {
    const status = await host.invoke<{ executable: string }>('mcp_status');
    expect(status.executable).toBe(program);
    // The clients' programs stand in as printers of their arguments.
    const run = (line: string) => {
      execFileSync('bash', ['-n', '-c', line]);
      const prelude = 'claude() { printf "%s\\n" "$@"; }; codex() { claude "$@"; }; gemini() { claude "$@"; };';
      return execFileSync('bash', ['-c', `${prelude} ${line}`], { encoding: 'utf8' })
        .split('\n')
        .slice(0, -1);
    };
    const header = `Authorization: Bearer ${endpoint.token}`;
    await tab('Claude Code');
    expect(run(await snippetText())).toEqual([
      'mcp',
      'add',
      'vaskel',
      '--transport',
      'http',
      endpoint.url,
      '--header',
      header,
    ]);
    const stdio = (await page.getByTestId('mcp-stdio-line').textContent())!;
    expect(run(stdio)).toEqual(['mcp', 'add', 'vaskel', '--', program, 'mcp']);
    await tab('Codex CLI');
    expect(run(await snippetText())).toEqual(['mcp', 'add', 'vaskel', '--', program, 'mcp']);
    await tab('Gemini CLI');
    expect(run(await snippetText())).toEqual([
      'mcp',
      'add',
      '--transport',
      'http',
      '--header',
      header,
      'vaskel',
      endpoint.url,
    ]);
    await tab('Claude Desktop');
    expect(JSON.parse(await snippetText())).toEqual({ mcpServers: { vaskel: { command: program, args: ['mcp'] } } });
    await tab('Cursor');
    expect(JSON.parse(await snippetText())).toEqual({
      mcpServers: { vaskel: { url: endpoint.url, headers: { Authorization: `Bearer ${endpoint.token}` } } },
    });
    await tab('Other');
    expect(await snippetText()).toBe(`${endpoint.url}\n${header}`);
    const note = (await page.getByTestId('mcp-snippet-note').textContent())!;
    expect(run(note.slice(note.indexOf('should run: ') + 'should run: '.length).replace(/^/, 'claude '))).toEqual([
      program,
      'mcp',
    ]);
    // The tab strip goes by the arrow keys too.
    await page.getByRole('tab', { name: 'Other' }).press('ArrowRight');
    await expect.poll(() => page.getByRole('tab', { name: 'Claude Code' }).getAttribute('aria-selected')).toBe('true');
  });

  it('copies the snippet and says so for a moment', async () => {
    await tab('Codex CLI');
    const copy = page.getByTestId('copy-snippet');
    await copy.click();
    await expect.poll(() => copy.textContent()).toBe('Copied');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(await snippetText());
    await expect.poll(() => copy.getAttribute('aria-label'), { timeout: 5_000 }).toBe('Copy');
  });
});

describe('the command-line link and stdio agents', () => {
  it('installs the link, says its folder is not on the PATH, and every snippet then runs "vaskel"', async () => {
    const dir = join(host.home, '.local', 'bin');
    await button('Install').click();
    await expect.poll(() => toastTexts(page)).toContain(`Installed. Add ${dir} to your PATH to run it by name.`);
    await expect
      .poll(() =>
        dialog()
          .getByText(`Installed at ${join(dir, 'vaskel')}`)
          .count(),
      )
      .toBe(1);
    expect(existsSync(join(dir, 'vaskel'))).toBe(true);
    await tab('Codex CLI');
    await expect.poll(snippetText).toBe('codex mcp add vaskel -- vaskel mcp');
    await tab('Claude Desktop');
    expect(JSON.parse(await snippetText()).mcpServers.vaskel.command).toBe('vaskel');
    await button('Remove').click();
    await expect.poll(() => button('Install').count()).toBe(1);
    expect(existsSync(join(dir, 'vaskel'))).toBe(false);
  });

  it('shows a stdio agent while the endpoint is off, and access off above all', async () => {
    await button('Disconnect').click();
    await expect.poll(serverStatus).toBe('MCP server is off');
    const agent = await connectAgent(host, 'Codex');
    try {
      await expect.poll(serverStatus).toBe('Connected · Codex (stdio)');
      await shot(page, 'mcp-dialog-stdio-en-light');
      const access = dialog().getByRole('combobox', { name: 'Agent access' });
      await access.selectOption('off');
      await expect.poll(serverStatus).toBe('Agent access is off');
      await access.selectOption('readWrite');
      await expect.poll(serverStatus).toBe('Connected · Codex (stdio)');
    } finally {
      await agent.close();
    }
  });
});

it('pictures the dialog in both languages and both looks', async () => {
  await button('Connect').click();
  await expect.poll(serverStatus).toMatch(/^MCP server active/);
  const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
  for (const language of ['en', 'zh'] as const) {
    for (const look of ['light', 'dark'] as const) {
      if ((await dark()) !== (look === 'dark')) {
        await page.keyboard.press('Escape');
        await page.keyboard.press('Control+Shift+d');
        await expect.poll(dark).toBe(look === 'dark');
        await openDialog();
      }
      await page.evaluate(() => Promise.allSettled(document.getAnimations().map((a) => a.finished)));
      await shot(page, `mcp-dialog-${language}-${look}`);
    }
    if (language === 'en') {
      await host.invoke('shell:event.emit', {
        event: 'vaskel:settings-changed',
        payload: { language: 'zh-CN', source: 'test' },
      });
      await expect.poll(() => dialog().getByRole('heading').first().textContent()).not.toBe('MCP Settings');
    }
  }
});
