// Builds the editor harness and serves it on the loopback address under the
// application's script policy (no inline script, no eval, no WebAssembly),
// for the screenshot, check and benchmark scripts beside this file.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

export const web = resolve(import.meta.dirname, '../..');
export const dist = join(web, '.editor-harness-dist');

export const POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'none'";

export function buildHarness() {
  execFileSync('npx', ['vite', 'build', '--config', 'tests/editor-harness/vite.config.ts', '--logLevel', 'error'], {
    cwd: web,
    stdio: 'inherit',
  });
}

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
};

/** Serves the built harness; resolves to its address and a stop function. */
export async function serveHarness() {
  const server = createServer((req, res) => {
    const path = join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = existsSync(path) && !path.endsWith('/') ? path : join(dist, 'index.html');
    res.writeHead(200, {
      'content-type': types[extname(file)] ?? 'application/octet-stream',
      'content-security-policy': POLICY,
    });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, stop: () => new Promise((ok) => server.close(ok)) };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
}

/** Opens the harness page; policy violations and page errors are collected in `problems`. */
export async function openPage(browser, url, { theme = 'light', viewport = { width: 900, height: 1400 } } = {}) {
  const context = await browser.newContext({ viewport, colorScheme: theme === 'dark' ? 'dark' : 'light' });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) =>
      console.error(`blocked ${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  await page.goto(`${url}?theme=${theme}`);
  await page.waitForSelector('.prose-note');
  return { page, context, problems };
}
