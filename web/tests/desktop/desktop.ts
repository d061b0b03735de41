// Runs the real `vaskel` program on a display of its own (Xvfb) with a
// session bus of its own, driven through WebKitWebDriver: the engine and
// the shell users get. Every test file has its own display, HOME and vault.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, type ElementRef } from './webdriver';

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = resolve(here, '../..');
export const vaskelBinary = process.env.VASKEL_BIN ?? resolve(webRoot, '../build/vaskel');
export const xwinBinary = process.env.VASKEL_XWIN ?? resolve(dirname(vaskelBinary), 'vaskel-xwin');
// Beside the browser tests' pictures, every run, for someone to look at.
export const shotsDir = process.env.VASKEL_SHOTS ?? join(tmpdir(), 'vaskel-shots');

function tempDir(prefix: string): string {
  return mkdtempSync(join(process.env.VASKEL_TEST_TMP ?? tmpdir(), prefix));
}

// Waits for a condition, not for a time: the limit only guards against a
// hang (a loaded machine has taken tens of seconds for a first paint).
export async function until<T>(what: string, probe: () => Promise<T> | T, timeout = 30_000): Promise<NonNullable<T>> {
  const deadline = Date.now() + timeout;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value as NonNullable<T>;
      last = value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? ok(address.port) : fail(new Error('no port'))));
    });
  });
}

async function startDisplay(): Promise<{ proc: ChildProcess; name: string }> {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise<string>((ok, fail) => {
    let text = '';
    const out = proc.stdio[3] as NodeJS.ReadableStream;
    out.on('data', (chunk) => {
      text += String(chunk);
      if (text.includes('\n')) ok(text.trim());
    });
    proc.once('exit', () => fail(new Error('Xvfb ended')));
    setTimeout(() => fail(new Error('Xvfb did not start')), 20_000);
  });
  return { proc, name: `:${number}` };
}

export interface DesktopOptions {
  // config.json beside the vault's path.
  config?: Record<string, unknown>;
  // Notes (rel under notes/ -> text) written before the start. Without them
  // the first start writes the getting-started notes.
  notes?: Record<string, string>;
  // Another build's program (a benchmark's earlier build); its window helper
  // stays this build's.
  binary?: string;
}

export interface Desktop {
  wd: Session;
  home: string;
  vault: string;
  configDir: string;
  display: string;
  // A note's text on disk, or null when there is no such file.
  disk(rel: string): string | null;
  // The page's value of a function body run in the current window.
  js<T = unknown>(body: string, ...args: unknown[]): Promise<T>;
  // Whether an element matches in the current window.
  has(css: string): Promise<boolean>;
  // Real input on the display, where the driver's synthesized events would
  // skip what GTK does with a key.
  xwin(...args: string[]): number;
  // The same, running while the test goes on; its exit status when it ends.
  xwinAsync(...args: string[]): Promise<number>;
  shot(name: string): Promise<void>;
  log(): string;
  stop(): Promise<void>;
}

export async function startDesktop(opts: DesktopOptions = {}): Promise<Desktop> {
  const binary = opts.binary ?? vaskelBinary;
  for (const bin of [binary, xwinBinary])
    if (!existsSync(bin)) throw new Error(`no ${bin}: build the release tree first or set VASKEL_BIN`);
  const home = tempDir('vaskel-desktop-');
  const configDir = join(home, 'Library', 'Application Support', 'app.vaskel');
  const vault = join(home, 'Field notes');
  mkdirSync(configDir, { recursive: true });
  mkdirSync(vault, { recursive: true });
  if (opts.notes) {
    mkdirSync(join(vault, '.vaskel'), { recursive: true });
    for (const [rel, text] of Object.entries(opts.notes)) {
      const file = join(vault, 'notes', rel);
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, text);
    }
  }
  writeFileSync(join(configDir, 'config.json'), JSON.stringify({ vaultPath: vault, ...opts.config }, null, 2));

  const display = await startDisplay();
  const port = await freePort();
  const logFile = join(home, 'app.log');
  const env = {
    ...process.env,
    HOME: home,
    DISPLAY: display.name,
    NO_AT_BRIDGE: '1',
    DO_NOT_TRACK: '1',
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    VASKEL_WEB_CONSOLE: '1',
    VASKEL_AUTOMATION: '1',
    LANG: 'C.UTF-8',
  };
  // The driver and the program it launches share the session bus.
  const { openSync } = await import('node:fs');
  const logFd = openSync(logFile, 'w');
  const driver = spawn('dbus-run-session', ['--', 'WebKitWebDriver', `--port=${port}`, '--host=127.0.0.1'], {
    env,
    // The program's folder, where GTK's file dialogs open when told no other.
    cwd: home,
    stdio: ['ignore', logFd, logFd],
    detached: true,
  });
  const server = `http://127.0.0.1:${port}`;
  let wd: Session | undefined;
  const stop = async () => {
    if (wd) await wd.quit().catch(() => {});
    if (driver.pid) {
      try {
        process.kill(-driver.pid, 'SIGTERM');
      } catch {}
    }
    await new Promise((r) => (driver.exitCode !== null ? r(null) : driver.once('exit', r)));
    display.proc.kill('SIGTERM');
    if (!process.env.VASKEL_KEEP_HOME) rmSync(home, { recursive: true, force: true });
  };
  try {
    await until('WebKitWebDriver', async () => (await fetch(`${server}/status`)).ok, 20_000);
    wd = await Session.create(server, { 'webkitgtk:browserOptions': { binary, args: [] } });
  } catch (e) {
    const log = existsSync(logFile) ? readFileSync(logFile, 'utf8') : '';
    await stop();
    throw new Error(`the program did not start under the driver: ${String(e)}\n${log}`);
  }
  const session = wd;
  const desktop: Desktop = {
    wd: session,
    home,
    vault,
    configDir,
    display: display.name,
    disk: (rel) => {
      const file = join(vault, 'notes', rel);
      return existsSync(file) ? readFileSync(file, 'utf8') : null;
    },
    js: <T>(body: string, ...args: unknown[]) => session.execute<T>(body, args),
    has: (css) => session.execute<boolean>('return document.querySelector(arguments[0]) !== null', [css]),
    xwin: (...args) => spawnSync(xwinBinary, args, { env, stdio: 'ignore', timeout: 60_000 }).status ?? -1,
    xwinAsync: (...args) =>
      new Promise((ok) => {
        const child = spawn(xwinBinary, args, { env, stdio: 'ignore' });
        child.once('exit', (code) => ok(code ?? -1));
      }),
    shot: async (name) => {
      mkdirSync(shotsDir, { recursive: true });
      // Animations settle before the picture.
      await session.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))');
      writeFileSync(join(shotsDir, `desktop-${name}.png`), await session.screenshot());
    },
    log: () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : ''),
    stop,
  };
  return desktop;
}

// The main window with its vault shown.
export async function mainShown(d: Desktop): Promise<void> {
  await until('the main window', () => d.has('[data-testid="app-shell"]'), 90_000);
}

// A row of the note tree by its rel.
export const treeRow = (rel: string) => `[role="treeitem"][data-rel="${rel.replace(/"/g, '\\"')}"]`;

// The current pane and its rich editor.
export const pane = '[data-pane][data-current="true"]';
export const editor = `${pane} .ProseMirror`;

// The key of the note in the current pane ("vault:<rel>").
export const shownNote = (d: Desktop) =>
  d.js<string | null>(
    `return document.querySelector(arguments[0])?.getAttribute("data-note-key") ?? null`,
    `${pane} [data-testid="note-pane"]`,
  );

// The first element matching `css` whose text holds `text`, once there is one.
export async function byText(d: Desktop, css: string, text: string, exact = false): Promise<ElementRef> {
  return until(`"${text}" in ${css}`, () =>
    d.js<ElementRef | null>(
      `return [...document.querySelectorAll(arguments[0])].find((e) => arguments[2] ? e.textContent.trim() === arguments[1] : e.textContent.includes(arguments[1])) ?? null`,
      css,
      text,
      exact,
    ),
  );
}

// Clicks until the element takes it: a row that is still sliding into
// place is not yet interactable.
export async function click(d: Desktop, target: string | ElementRef): Promise<void> {
  await until(`a click on ${typeof target === 'string' ? target : 'the element'}`, async () => {
    await d.wd.click(typeof target === 'string' ? await d.wd.find(target) : target);
    return true;
  });
}

// Opens a note from the tree, its folders first.
export async function openFromTree(d: Desktop, rel: string): Promise<void> {
  const parts = rel.split('/');
  for (let i = 1; i < parts.length; i++) {
    const folder = treeRow(parts.slice(0, i).join('/'));
    await until(`the folder ${folder}`, () => d.has(folder));
    if ((await d.js(`return document.querySelector(arguments[0]).getAttribute('aria-expanded')`, folder)) !== 'true')
      await click(d, folder);
  }
  await until(`the row of ${rel}`, () => d.has(treeRow(rel)));
  await click(d, treeRow(rel));
  await until(`${rel} shown`, async () => (await shownNote(d)) === `vault:${rel}`);
  await until(`${rel}'s text`, () => d.has(`${editor} p, ${editor} h1`));
}

// The first element matching `css` that is on screen.
export async function visible(d: Desktop, css: string): Promise<ElementRef> {
  return until(`${css} on screen`, () =>
    d.js<ElementRef | null>(
      `return [...document.querySelectorAll(arguments[0])].find((e) => e.getBoundingClientRect().width > 0) ?? null`,
      css,
    ),
  );
}
