// MCP round trips with the official TypeScript SDK as the client, against
// the SDK's own servers in the same run: over Streamable HTTP, Vaskel's
// endpoint (started in vaskel-devhost by the settings command) against the
// SDK's JSON-response example server; over stdio, `vaskel mcp` against an
// SDK server with an `echo` tool. Prints p50 of each and the ratios.
//
//   VASKEL_BIN=... VASKEL_DEVHOST_BIN=... node bench/mcp/roundtrip.mjs [calls]
//
// The SDK comes from tests/agents/mcp-client (npm ci there first).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const clientDir = join(here, '..', '..', 'tests', 'agents', 'mcp-client');
const sdkDir = join(clientDir, 'node_modules', '@modelcontextprotocol', 'sdk', 'dist', 'esm');
const sdk = (p) => import(pathToFileURL(join(sdkDir, p)).href);
const { Client } = await sdk('client/index.js');
const { StdioClientTransport } = await sdk('client/stdio.js');
const { StreamableHTTPClientTransport } = await sdk('client/streamableHttp.js');

const VASKEL = process.env.VASKEL_BIN;
const DEVHOST = process.env.VASKEL_DEVHOST_BIN;
if (!VASKEL || !DEVHOST) throw new Error('set VASKEL_BIN and VASKEL_DEVHOST_BIN');
const CALLS = Number(process.argv[2] ?? 400);
const ROUND = 50; // calls per side before switching, so load changes hit both

const root = mkdtempSync(join(tmpdir(), 'vaskel-bench-mcp-'));
const home = join(root, 'home');
const vault = join(root, 'vault');
mkdirSync(join(vault, 'notes'), { recursive: true });
mkdirSync(join(vault, '.vaskel'), { recursive: true });
const note = '# Garden\n\n' + 'Plant the tomatoes by the south wall, water them daily. '.repeat(40) + '\n';
writeFileSync(join(vault, 'notes', 'Garden.md'), note);
const configDir = join(home, 'Library', 'Application Support', 'app.vaskel');
mkdirSync(configDir, { recursive: true });
writeFileSync(join(configDir, 'config.json'), JSON.stringify({ mcpServer: { port: 0 }, cliAccess: { [vault]: 'full' } }));
const cleanup = [];
const env = { ...process.env, HOME: home, VASKEL_VAULT: '', DO_NOT_TRACK: '1' };

// ---- servers ----

function devhost() {
  const child = spawn(DEVHOST, ['run', '--vault', vault], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (l) => {
    const m = JSON.parse(l);
    if ('ok' in m) waiting.shift()(m);
  });
  const call = (command, args = {}) =>
    new Promise((resolve) => {
      waiting.push(resolve);
      child.stdin.write(JSON.stringify({ command, args }) + '\n');
    });
  return { child, call };
}

async function sdkHttpServer() {
  // The example as shipped, on a free port instead of its fixed 3000.
  const src = readFileSync(join(sdkDir, 'examples', 'server', 'jsonResponseStreamableHttp.js'), 'utf8')
    .replaceAll("'../../", `'${pathToFileURL(sdkDir).href}/`)
    .replace('const PORT = 3000;', 'const PORT = Number(process.env.BENCH_PORT);');
  // Beside the client's node_modules, so that its bare imports resolve.
  const file = join(clientDir, `.bench-json-response-${process.pid}.mjs`);
  cleanup.push(file);
  writeFileSync(file, src);
  const port = 20000 + Math.floor(Math.random() * 20000);
  const child = spawn(process.execPath, [file], {
    env: { ...process.env, BENCH_PORT: String(port) },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve) => {
    child.stdout.on('data', function ready(d) {
      if (String(d).includes('listening')) {
        child.stdout.off('data', ready);
        child.stdout.resume();
        resolve();
      }
    });
  });
  return { child, url: `http://127.0.0.1:${port}/mcp` };
}

function sdkEchoServerFile() {
  const file = join(root, 'echo.mjs');
  writeFileSync(
    file,
    `import { McpServer } from '${pathToFileURL(join(sdkDir, 'server', 'mcp.js')).href}';
import { StdioServerTransport } from '${pathToFileURL(join(sdkDir, 'server', 'stdio.js')).href}';
import * as z from '${pathToFileURL(join(clientDir, 'node_modules', 'zod', 'v4', 'index.js')).href}';
const server = new McpServer({ name: 'echo', version: '1.0.0' });
server.registerTool('echo', { description: 'Echoes back the input', inputSchema: { message: z.string() } },
  async ({ message }) => ({ content: [{ type: 'text', text: 'Echo: ' + message }] }));
await server.connect(new StdioServerTransport());
`,
  );
  return file;
}

// ---- measuring ----

async function client(transport) {
  const c = new Client({ name: 'bench', version: '1.0.0' });
  await c.connect(transport);
  return c;
}

async function timeCalls(fn, n, out) {
  for (let i = 0; i < n; i++) {
    const t0 = process.hrtime.bigint();
    await fn();
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
}

const p50 = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

async function compare(label, ours, theirs) {
  const a = [];
  const b = [];
  await timeCalls(ours, 20, []); // warm both
  await timeCalls(theirs, 20, []);
  for (let done = 0; done < CALLS; done += ROUND) {
    await timeCalls(ours, ROUND, a);
    await timeCalls(theirs, ROUND, b);
  }
  console.log(`  ${label.padEnd(44)} ours p50 ${p50(a).toFixed(3)} ms, SDK p50 ${p50(b).toFixed(3)} ms, ratio ${(p50(a) / p50(b)).toFixed(2)}`);
}

const host = devhost();
try {
  console.log(`bench mcp roundtrip: ${CALLS} calls a side, load ${loadavg().map((x) => x.toFixed(1)).join(' ')}`);
  const started = await host.call('mcp_server_start');
  if (!started.ok) throw new Error(JSON.stringify(started));
  const status = (await host.call('mcp_status')).value.server;
  const ours = await client(
    new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${status.port}/mcp`), {
      requestInit: { headers: { Authorization: `Bearer ${status.token}` } },
    }),
  );
  const ref = await sdkHttpServer();
  const theirs = await client(new StreamableHTTPClientTransport(new URL(ref.url)));
  await compare('HTTP read_note / greet', () => ours.callTool({ name: 'read_note', arguments: { path: 'Garden.md' } }),
    () => theirs.callTool({ name: 'greet', arguments: { name: 'bench' } }));
  await compare('HTTP ping / ping', () => ours.ping(), () => theirs.ping());
  await ours.close();
  await theirs.close();
  ref.child.kill();

  const stdioOurs = await client(new StdioClientTransport({ command: VASKEL, args: ['mcp', '--vault', vault], env }));
  const stdioTheirs = await client(new StdioClientTransport({ command: process.execPath, args: [sdkEchoServerFile()] }));
  await compare('stdio read_note / echo', () => stdioOurs.callTool({ name: 'read_note', arguments: { path: 'Garden.md' } }),
    () => stdioTheirs.callTool({ name: 'echo', arguments: { message: 'bench' } }));
  await stdioOurs.close();
  await stdioTheirs.close();
} finally {
  host.child.stdin.end();
  rmSync(root, { recursive: true, force: true });
  for (const f of cleanup) rmSync(f, { force: true });
}
