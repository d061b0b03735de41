// Starts the real command layer (`vaskel-devhost serve`) and Debian's
// chromium for the browser tests.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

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
  stop(): Promise<void>;
}

// A fresh HOME keeps config.json and the other per-user files apart from
// the machine's; with `vault` the dev host opens that folder first.
export async function startDevhost(opts: { web: string; vault?: boolean }): Promise<DevHost> {
  const home = tempDir('vaskel-home-');
  let vault: string | null = null;
  const args = ['serve', '--port', '0', '--web', opts.web];
  if (opts.vault) {
    vault = join(home, 'My Vault');
    mkdirSync(join(vault, 'notes'), { recursive: true });
    writeFileSync(join(vault, 'notes', 'First note.md'), '# First\n');
    args.push('--vault', vault);
  }
  const proc = spawn(devhostBinary(), args, {
    env: { ...process.env, HOME: home, DO_NOT_TRACK: '1' },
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
    async stop() {
      if (proc.exitCode === null) {
        const exited = new Promise((r) => proc.once('exit', r));
        proc.kill('SIGTERM');
        await exited;
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Browser {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

// A fresh profile each time.
export async function launchBrowser(): Promise<Browser> {
  const profile = tempDir('vaskel-chromium-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
