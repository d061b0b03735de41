// Vaskel's agent server as a real MCP client sees it: the official
// TypeScript SDK over stdio (`vaskel mcp`) and over Streamable HTTP (the
// endpoint the settings commands start inside vaskel-devhost), at every
// access level, with every tool of the catalogue.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const VASKEL = process.env.VASKEL_BIN;
const DEVHOST = process.env.VASKEL_DEVHOST_BIN;
if (!VASKEL || !DEVHOST) throw new Error('set VASKEL_BIN and VASKEL_DEVHOST_BIN');

const LEVELS = [
  { word: 'off', text: 'off', tools: 0 },
  { word: 'readOnly', text: 'read-only', tools: 14 },
  { word: 'readWrite', text: 'read & write', tools: 27 },
  { word: 'full', text: 'full access', tools: 30 },
];
const ORDER = { read: 1, write: 2, full: 3 };
const OFF_TEXT = 'invalid input: agent access to this vault is off — turn it on in Vaskel Settings';

function refusal(tool, levelName, connText) {
  const needs = levelName === 'full' ? 'full' : 'read & write';
  return `invalid input: ${tool} needs ${needs} access, but this vault allows ${connText} — change it in Vaskel Settings`;
}

function toolLevel(t) {
  if (t.annotations?.readOnlyHint) return 'read';
  if (t.annotations?.destructiveHint) return 'full';
  return 'write';
}

function fixture() {
  const root = mkdtempSync(join(tmpdir(), 'vaskel-sdk-'));
  const home = join(root, 'home');
  const vault = join(root, 'vault');
  mkdirSync(join(vault, 'notes'), { recursive: true });
  mkdirSync(join(vault, '.vaskel'), { recursive: true });
  writeFileSync(join(vault, 'notes', 'a.md'), '# A\n\nSee [B](b.md)\n\n## Tasks\n- [ ] one\n');
  writeFileSync(join(vault, 'notes', 'b.md'), '# B\nbody\n');
  const config = join(home, 'Library', 'Application Support', 'app.vaskel');
  mkdirSync(config, { recursive: true });
  return { root, home, vault, config };
}

function storeAccess(f, word) {
  writeFileSync(join(f.config, 'config.json'), JSON.stringify({ cliAccess: { [f.vault]: word } }));
}

const textOf = (r) => r.content[0].text;

// Every tool called with arguments that do not name a note: a tool above the
// level must be refused with the exact text, any other must not be refused.
async function everyTool(client, catalogue, level) {
  for (const t of catalogue) {
    const r = await client.callTool({ name: t.name, arguments: {} });
    if (level.word === 'off') {
      assert.equal(r.isError, true, t.name);
      assert.equal(textOf(r), OFF_TEXT, t.name);
    } else if (ORDER[toolLevel(t)] > LEVELS.indexOf(level)) {
      assert.equal(r.isError, true, t.name);
      assert.equal(textOf(r), refusal(t.name, toolLevel(t), level.text), t.name);
    } else {
      assert.doesNotMatch(textOf(r), /needs .* access|access to this vault is off/, t.name);
    }
  }
}

// Reads and writes at a level: read_note, create_note and delete_note.
async function readsAndWrites(client, f, level, tag) {
  const read = await client.callTool({ name: 'read_note', arguments: { path: 'b.md' } });
  const write = await client.callTool({ name: 'create_note', arguments: { title: `New ${tag}`, content: 'x' } });
  const remove = await client.callTool({ name: 'rename_note', arguments: { path: 'b.md', title: 'Bee' } });
  const i = LEVELS.indexOf(level);
  if (i === 0) {
    for (const r of [read, write, remove]) assert.equal(textOf(r), OFF_TEXT);
    return;
  }
  assert.equal(read.isError, false);
  assert.deepEqual(JSON.parse(textOf(read)).content, '# B\nbody\n');
  if (i >= 2) {
    assert.equal(write.isError, false, textOf(write));
    assert.equal(readFileSync(join(f.vault, 'notes', `New ${tag}.md`), 'utf8'), 'x');
  } else {
    assert.equal(textOf(write), refusal('create_note', 'write', level.text));
    assert.equal(existsSync(join(f.vault, 'notes', `New ${tag}.md`)), false);
  }
  if (i === 3) {
    assert.equal(remove.isError, false, textOf(remove));
    assert.equal(JSON.parse(textOf(remove)).path.next, 'Bee.md');
    // Back again, so the next level finds b.md.
    const back = await client.callTool({ name: 'rename_note', arguments: { path: 'Bee.md', title: 'b' } });
    assert.equal(back.isError, false, textOf(back));
  }
  else assert.equal(textOf(remove), refusal('rename_note', 'full', level.text));
}

describe('stdio', () => {
  let f;
  let catalogue;
  before(async () => {
    f = fixture();
    storeAccess(f, 'full');
    const { client, transport } = await connectStdio(f);
    catalogue = (await client.listTools()).tools;
    await transport.close();
  });
  after(() => rmSync(f.root, { recursive: true, force: true }));

  async function connectStdio(fx, extraArgs = []) {
    const transport = new StdioClientTransport({
      command: VASKEL,
      args: ['mcp', '--vault', fx.vault, ...extraArgs],
      env: { HOME: fx.home, PATH: process.env.PATH, DO_NOT_TRACK: '1' },
      stderr: 'pipe',
    });
    const client = new Client({ name: 'SDK Stdio', version: '1.0.0' });
    await client.connect(transport);
    return { client, transport };
  }

  test('the full catalogue', () => {
    assert.equal(catalogue.length, 30);
    assert.equal(new Set(catalogue.map((t) => t.name)).size, 30);
    assert.equal(catalogue[0].name, 'vault_info');
    assert.equal(catalogue[2].description.startsWith("Read a note's full Markdown"), true);
    assert.deepEqual(catalogue[0].inputSchema, { properties: {}, required: [], type: 'object' });
  });

  for (const level of LEVELS) {
    test(`at ${level.text}`, async () => {
      storeAccess(f, level.word);
      const { client, transport } = await connectStdio(f);
      assert.equal(client.getServerVersion().name, 'vaskel');
      assert.match(client.getInstructions(), new RegExp(`This connection is ${level.text.replace('&', '\\&')}\\.`));
      const listed = (await client.listTools()).tools;
      assert.equal(listed.length, level.tools);
      for (const t of listed) assert.ok(ORDER[toolLevel(t)] <= LEVELS.indexOf(level), t.name);
      await everyTool(client, catalogue, level);
      await readsAndWrites(client, f, level, `stdio ${level.word}`);
      await transport.close();
    });
  }

  test('the presence file carries the client name and goes', async () => {
    storeAccess(f, 'readOnly');
    const sessions = join(f.config, 'mcp-sessions');
    const { transport } = await connectStdio(f);
    const files = readdirSync(sessions);
    assert.equal(files.length, 1);
    const record = JSON.parse(readFileSync(join(sessions, files[0]), 'utf8'));
    assert.equal(record.client, 'SDK Stdio');
    assert.equal(record.vault, f.vault);
    assert.deepEqual(Object.keys(record), ['pid', 'vault', 'client', 'startedMs']);
    await transport.close();
    for (let i = 0; i < 50 && readdirSync(sessions).length; i++) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(readdirSync(sessions), []);
  });

  // A client of a later revision asks for it; the answer is the newest
  // revision the server speaks, which this client speaks too, and it goes on.
  test('a protocol version the server does not know gets its newest', async () => {
    storeAccess(f, 'readOnly');
    const transport = new StdioClientTransport({
      command: VASKEL,
      args: ['mcp', '--vault', f.vault],
      env: { HOME: f.home, PATH: process.env.PATH, DO_NOT_TRACK: '1' },
      stderr: 'pipe',
    });
    const send = transport.send.bind(transport);
    transport.send = (message, options) =>
      send(
        message.method === 'initialize'
          ? { ...message, params: { ...message.params, protocolVersion: '2099-01-01' } }
          : message,
        options,
      );
    // The client hands the negotiated version to transports that take it.
    let negotiated;
    transport.setProtocolVersion = (version) => {
      negotiated = version;
    };
    const client = new Client({ name: 'SDK Next', version: '1.0.0' });
    await client.connect(transport);
    assert.equal(negotiated, '2025-11-25');
    assert.equal((await client.listTools()).tools.length, 14);
    await transport.close();
  });

  test('--access lowers the stored level', async () => {
    storeAccess(f, 'full');
    const { client, transport } = await connectStdio(f, ['--access', 'read']);
    assert.equal((await client.listTools()).tools.length, 14);
    await transport.close();
  });
});

// vaskel-devhost run: one JSON request a line, one answer a line.
class DevHost {
  constructor(f) {
    this.proc = spawn(DEVHOST, ['run', '--vault', f.vault], {
      env: { ...process.env, HOME: f.home, VASKEL_VAULT: '', DO_NOT_TRACK: '1' },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.waiting = [];
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      const msg = JSON.parse(line);
      if ('event' in msg) return;
      this.waiting.shift()?.(msg);
    });
  }
  call(command, args = {}) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.proc.stdin.write(JSON.stringify({ command, args }) + '\n');
    });
  }
  async finish() {
    this.proc.stdin.end();
    await new Promise((r) => this.proc.on('exit', r));
  }
}

describe('streamable http', () => {
  let f;
  let host;
  let url;
  let token;
  before(async () => {
    f = fixture();
    // Port 0: the system picks a free one.
    writeFileSync(join(f.config, 'config.json'), JSON.stringify({ mcpServer: { port: 0 } }));
    host = new DevHost(f);
    assert.equal((await host.call('mcp_set_access', { access: 'full' })).ok, true);
    const started = await host.call('mcp_server_start');
    assert.equal(started.ok, true, JSON.stringify(started));
    const status = (await host.call('mcp_status')).value;
    url = new URL(`http://127.0.0.1:${status.server.port}/mcp`);
    token = status.server.token;
  });
  after(async () => {
    await host.call('mcp_server_stop');
    await host.finish();
    rmSync(f.root, { recursive: true, force: true });
  });

  async function connectHttp(bearer = token, name = 'SDK HTTP') {
    const transport = new StreamableHTTPClientTransport(url, {
      requestInit: { headers: { Authorization: `Bearer ${bearer}` } },
    });
    const client = new Client({ name, version: '1.0.0' });
    await client.connect(transport);
    return { client, transport };
  }

  test('connects with a session and lists the catalogue', async () => {
    const { client, transport } = await connectHttp();
    assert.ok(transport.sessionId);
    assert.equal((await client.listTools()).tools.length, 30);
    const status = (await host.call('mcp_status')).value;
    assert.equal(status.server.activity.lastClient, 'SDK HTTP');
    assert.deepEqual((await host.call('agents_online')).value, ['SDK-HTTP']);
    await transport.terminateSession();
    await transport.close();
  });

  test('a wrong token is refused', async () => {
    await assert.rejects(connectHttp('wrong'), /missing or wrong token — copy the setup command from Vaskel's MCP settings/);
  });

  test('every level, on one session: the level applies from the next request', async () => {
    const { client, transport } = await connectHttp();
    const catalogue = (await client.listTools()).tools;
    for (const level of LEVELS) {
      assert.equal((await host.call('mcp_set_access', { access: level.word })).ok, true);
      assert.equal((await client.listTools()).tools.length, level.tools, level.word);
      await everyTool(client, catalogue, level);
      await readsAndWrites(client, f, level, `http ${level.word}`);
    }
    await transport.close();
  });

  test('a rotated token takes effect at the next request', async () => {
    const { client, transport } = await connectHttp();
    assert.equal((await host.call('mcp_rotate_token')).ok, true);
    await assert.rejects(client.listTools(), /missing or wrong token — copy the setup command from Vaskel's MCP settings/);
    await transport.close();
    token = (await host.call('mcp_status')).value.server.token;
    const again = await connectHttp();
    assert.equal((await again.client.listTools()).tools.length > 0, true);
    await again.transport.close();
  });
});
