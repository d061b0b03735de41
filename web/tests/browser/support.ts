// Starts the real command layer (`vaskel-devhost serve`) and Debian's
// chromium for the browser tests. Every test file has its own dev host (its
// own port, HOME and vault) and its own browser, so files run side by side.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync } from 'node:zlib';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
export const webRoot = resolve(here, '../..');
export const distDir = join(webRoot, 'dist');
export const harnessDir = join(webRoot, '.harness-dist');

// The dev host of the release tree unless told otherwise.
export function devhostBinary(): string {
  const bin = process.env.VASKEL_DEVHOST ?? resolve(webRoot, '../build/vaskel-devhost');
  if (!existsSync(bin)) throw new Error(`no dev host at ${bin}: build it first or set VASKEL_DEVHOST`);
  return bin;
}

export function tempDir(prefix: string): string {
  return mkdtempSync(join(process.env.VASKEL_TEST_TMP ?? tmpdir(), prefix));
}

export interface DevHost {
  url: string;
  home: string;
  vault: string | null;
  proc: ChildProcess;
  // The application's configuration folder under this HOME.
  configDir: string;
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // Queues the answer of the next native dialog.
  answerDialog(answer: unknown): Promise<void>;
  // Ends the dev host; its HOME goes too unless kept for a restart.
  stop(opts?: { keepHome?: boolean }): Promise<void>;
}

export interface DevHostOptions {
  web: string;
  // A vault folder with one note, or the given notes (rel -> text), opened
  // by the dev host at start.
  vault?: boolean | Record<string, string>;
  // config.json written before the dev host starts.
  config?: Record<string, unknown>;
  home?: string;
  // More options of `vaskel-devhost serve` (the updater's stand-ins).
  args?: string[];
  // The dev host program to run, when not the usual one.
  binary?: string;
}

// A fresh HOME keeps config.json and the other per-user files apart from
// the machine's.
export async function startDevhost(opts: DevHostOptions): Promise<DevHost> {
  const home = opts.home ?? tempDir('vaskel-home-');
  const configDir = join(home, 'Library', 'Application Support', 'app.vaskel');
  let vault: string | null = null;
  const args = ['serve', '--port', '0', '--web', opts.web];
  if (opts.vault && existsSync(join(home, 'My Vault'))) {
    vault = join(home, 'My Vault');
    args.push('--vault', vault);
  } else if (opts.vault) {
    vault = join(home, 'My Vault');
    mkdirSync(join(vault, 'notes'), { recursive: true });
    // A data folder, so activation seeds no getting-started notes.
    mkdirSync(join(vault, '.vaskel'), { recursive: true });
    const notes = opts.vault === true ? { 'First note.md': '# First\n' } : opts.vault;
    for (const [rel, text] of Object.entries(notes)) {
      const file = join(vault, 'notes', rel);
      mkdirSync(dirname(file), { recursive: true });
      if (rel.endsWith('/')) mkdirSync(file, { recursive: true });
      else writeFileSync(file, text);
    }
    args.push('--vault', vault);
  }
  if (opts.args) args.push(...opts.args);
  if (opts.config) {
    mkdirSync(configDir, { recursive: true });
    writeFileSync(join(configDir, 'config.json'), JSON.stringify(opts.config, null, 2));
  }
  const proc = spawn(opts.binary ?? devhostBinary(), args, {
    env: { ...process.env, HOME: home, DO_NOT_TRACK: '1', XDG_DATA_HOME: join(home, '.local', 'share') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr!.on('data', (d) => (stderr += String(d)));
  const url = await new Promise<string>((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`dev host did not start: ${stderr}`)), 30_000);
    proc.stdout!.on('data', (d) => {
      out += String(d);
      const m = out.match(/serving (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`dev host exited with ${code}: ${stderr}`));
    });
  });
  return {
    url,
    home,
    vault,
    proc,
    configDir,
    async invoke<T>(command: string, body: Record<string, unknown> = {}) {
      const r = await fetch(new URL(`/invoke/${command}`, url), { method: 'POST', body: JSON.stringify(body) });
      const reply = (await r.json()) as { ok: boolean; value?: T; error?: unknown };
      if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
      return reply.value as T;
    },
    async answerDialog(answer: unknown) {
      const r = await fetch(new URL('/dialog', url), { method: 'POST', body: JSON.stringify(answer) });
      if (!r.ok) throw new Error(`dialog answer refused: ${r.status}`);
    },
    async stop(stopOpts = {}) {
      if (proc.exitCode === null) {
        const exited = new Promise((r) => proc.once('exit', r));
        proc.kill('SIGTERM');
        await exited;
      }
      if (!stopOpts.keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

// The release tree's `vaskel` unless told otherwise.
export function vaskelBinary(): string {
  const bin = process.env.VASKEL_BIN ?? resolve(webRoot, '../build/vaskel');
  if (!existsSync(bin)) throw new Error(`no vaskel at ${bin}: build it first or set VASKEL_BIN`);
  return bin;
}

// An agent on the dev host's vault: a real `vaskel mcp` process under the
// dev host's HOME, driven by the official MCP client, which names itself
// `name`. Close it when done.
export async function connectAgent(host: DevHost, name = 'Claude'): Promise<Client> {
  const transport = new StdioClientTransport({
    command: vaskelBinary(),
    args: ['mcp', '--vault', host.vault!],
    env: { HOME: host.home, PATH: process.env.PATH ?? '', DO_NOT_TRACK: '1' },
    stderr: 'pipe',
  });
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(transport);
  return client;
}

export function readConfig(host: DevHost): Record<string, unknown> {
  try {
    return JSON.parse(readFileSync(join(host.configDir, 'config.json'), 'utf8'));
  } catch {
    return {};
  }
}

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-renderer-backgrounding',
  '--disable-background-timer-throttling',
];

export interface Browser {
  context: BrowserContext;
  page: Page;
  profile: string;
  close(): Promise<void>;
}

export interface BrowserOptions {
  locale?: string;
  width?: number;
  height?: number;
  // Keeps the profile (its local storage) from an earlier browser.
  profile?: string;
}

// A fresh profile unless one is given.
export async function launchBrowser(opts: BrowserOptions = {}): Promise<Browser> {
  const profile = opts.profile ?? tempDir('vaskel-chromium-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    locale: opts.locale ?? 'en-US',
    viewport: { width: opts.width ?? 1280, height: opts.height ?? 800 },
    deviceScaleFactor: 1,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  return {
    context,
    page,
    profile,
    async close() {
      await context.close();
      if (!opts.profile) rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Screenshots go outside the repository, every run, for someone to look at.
export const shotsDir = process.env.VASKEL_SHOTS ?? join(tmpdir(), 'vaskel-shots');

export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(shotsDir, { recursive: true });
  // Animations settle before the picture.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: join(shotsDir, `${name}.png`) });
}

// The main window with its vault shown.
export async function openMain(page: Page, host: DevHost): Promise<void> {
  await page.goto(host.url);
  await page.getByTestId('app-shell').waitFor({ state: 'visible', timeout: 20_000 });
}

// A row of the note tree by its rel.
export const row = (page: Page, rel: string) => page.locator(`[role="treeitem"][data-rel="${rel}"]`);

// Drags with the pointer in small steps, as a hand would.
export async function dragTo(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  before?: () => Promise<void>,
) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
  }
  await page.mouse.move(to.x, to.y);
  if (before) await before();
  await page.mouse.up();
}

export async function center(page: Page, selector: string | ReturnType<Page['locator']>) {
  const box = await (typeof selector === 'string' ? page.locator(selector) : selector).boundingBox();
  if (!box) throw new Error(`no box for ${String(selector)}`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Switches every pane to the Markdown source editor (the window's one
// switch, in the header of the current note's pane).
export async function showSource(page: Page): Promise<void> {
  const pane = page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]');
  if ((await pane.getAttribute('data-mode')) === 'rich') {
    await page.getByTestId('source-toggle').first().click();
  }
  await page.locator('[data-pane][data-current="true"] [data-testid="note-pane"][data-mode="source"]').waitFor();
}

// Every notice a page showed, as it showed it (`recordNotices` goes to the
// context's `addInitScript`): a notice lasts seconds, less than a busy
// machine may take to look at it.
export interface Notice {
  /** "error" for a failure, "success", or empty for a plain notice. */
  type: string;
  text: string;
}
export function recordNotices() {
  const seen: Notice[] = [];
  (window as unknown as { __notices: Notice[] }).__notices = seen;
  const look = () => {
    for (const el of document.querySelectorAll<HTMLElement>('[data-sonner-toast]')) {
      const notice = { type: el.dataset.type ?? '', text: el.textContent ?? '' };
      if (!seen.some((n) => n.type === notice.type && n.text === notice.text)) seen.push(notice);
    }
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
}
export const notices = (page: Page) => page.evaluate(() => (window as unknown as { __notices: Notice[] }).__notices);
export const noticeWith = async (page: Page, type: string, ...parts: string[]) =>
  (await notices(page)).some((n) => n.type === type && parts.every((p) => n.text.includes(p)));

// The current pane's note pane and its rich editor.
export const currentPane = (page: Page) => page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]');
export const richEditor = (page: Page) => page.locator('[data-pane][data-current="true"] .ProseMirror');
// The texts of the notices shown.
export const toastTexts = (page: Page) => page.locator('[data-sonner-toast]').allTextContents();

// Opens a note of the tree in the current pane's rich editor, its folders
// opened on the way.
export async function openRichNote(page: Page, rel: string): Promise<void> {
  const parts = rel.split('/');
  for (let i = 1; i < parts.length; i++) {
    const folder = row(page, parts.slice(0, i).join('/'));
    if ((await folder.getAttribute('aria-expanded')) !== 'true') await folder.click();
  }
  await row(page, rel).click();
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe(`vault:${rel}`);
  await richEditor(page).waitFor();
}

// The caret at the end of the rich editor's paragraph holding `text`.
export async function caretAtEnd(page: Page, text: string): Promise<void> {
  await richEditor(page).locator('p', { hasText: text }).first().click();
  await page.keyboard.press('End');
}

// ---- one dev host and its main window for all the tests of a file

// A busy machine's late frames: from holdFrames on, the page's animation
// frames wait until letFramesGo runs them, then two more frames pass.
export async function holdFrames(page: Page): Promise<void> {
  await page.evaluate(() => {
    const held: FrameRequestCallback[] = [];
    const ask = window.requestAnimationFrame;
    window.requestAnimationFrame = (cb) => held.push(cb);
    (window as unknown as { letFramesGo(): void }).letFramesGo = () => {
      window.requestAnimationFrame = ask;
      for (const cb of held) cb(performance.now());
    };
  });
}

export async function letFramesGo(page: Page): Promise<void> {
  await page.evaluate(() => {
    (window as unknown as { letFramesGo(): void }).letFramesGo();
    return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}

export interface MainWindow {
  host: DevHost;
  browser: Browser;
  page: Page;
}

export interface MainWindowOptions extends BrowserOptions, Omit<DevHostOptions, 'web' | 'vault'> {
  /** The vault the dev host opens (one note by default). */
  vault?: DevHostOptions['vault'];
  /** Read and write access for the command line, so for agents, to the vault. */
  cliAccess?: boolean;
  /** The page may read and write the clipboard. */
  clipboard?: boolean;
  /** The page records its notices (see `notices`). */
  notices?: boolean;
  /** False leaves the page blank, for tests that go to it themselves. */
  open?: boolean;
  /** Before the dev host starts: what its HOME holds beside the vault. */
  prepare?(): void | Promise<void>;
  /** Once the dev host is up, before the browser starts. */
  started?(host: DevHost): void | Promise<void>;
  /** On the page before it loads anything: listeners of its requests. */
  beforeOpen?(page: Page): void | Promise<void>;
  /** Once the main window shows its vault. */
  opened?(app: MainWindow): void | Promise<void>;
}

// Starts the dev host and the browser before the file's first test and
// ends them after its last. The fields are set once the tests run.
export function mainWindow(opts: MainWindowOptions = {}): MainWindow {
  const app = {} as MainWindow;
  beforeAll(async () => {
    const {
      vault = true,
      cliAccess,
      clipboard,
      notices: record,
      open = true,
      prepare,
      started,
      beforeOpen,
      opened,
      locale,
      width,
      height,
      profile,
      ...rest
    } = opts;
    await prepare?.();
    const home = rest.home ?? tempDir('vaskel-home-');
    const config = cliAccess ? { ...rest.config, cliAccess: { [join(home, 'My Vault')]: 'readWrite' } } : rest.config;
    app.host = await startDevhost({ ...rest, web: distDir, home, vault, config });
    await started?.(app.host);
    app.browser = await launchBrowser({ locale, width, height, profile });
    app.page = app.browser.page;
    if (clipboard)
      await app.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], {
        origin: new URL(app.host.url).origin,
      });
    if (record) await app.page.addInitScript(recordNotices);
    await beforeOpen?.(app.page);
    if (open) {
      await openMain(app.page, app.host);
      await opened?.(app);
    }
  });
  afterAll(async () => {
    await app.browser?.close();
    await app.host?.stop();
  });
  return app;
}

// Runs `look` in each language and theme of the main window: the language
// set through the command layer and the page reloaded, the theme switched
// by its key. The light theme and English come back after.
export async function inEachLook(
  app: MainWindow,
  look: (tag: 'en' | 'zh', theme: 'light' | 'dark') => Promise<void>,
): Promise<void> {
  const { host, page } = app;
  const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
  for (const language of ['en', 'zh-CN'] as const) {
    await host.invoke('set_language', { language });
    await page.reload();
    await page.getByTestId('app-shell').waitFor();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(language);
    const tag = language === 'en' ? 'en' : 'zh';
    for (const theme of ['light', 'dark'] as const) {
      if ((await dark()) !== (theme === 'dark')) await page.keyboard.press('Control+Shift+D');
      await expect.poll(dark).toBe(theme === 'dark');
      await look(tag, theme);
    }
  }
  if (await dark()) await page.keyboard.press('Control+Shift+D');
  await host.invoke('set_language', { language: 'en' });
}

// A PNG of `width` by `height` pixels, each of the colour `paint` gives it.
export function png(
  width: number,
  height: number,
  paint: (x: number, y: number) => readonly [number, number, number],
): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rows.set(paint(x, y), y * (width * 3 + 1) + 1 + x * 3);
  }
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
