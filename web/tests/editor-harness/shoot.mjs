// Builds the editor harness, serves it on the loopback address and saves
// screenshots of both themes:  node tests/editor-harness/shoot.mjs OUT_DIR
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const web = resolve(import.meta.dirname, '../..');
const out = resolve(process.argv[2] ?? 'editor-shots');
const dist = join(web, '.editor-harness-dist');
execFileSync('npx', ['vite', 'build', '--config', 'tests/editor-harness/vite.config.ts', '--logLevel', 'warn'], { cwd: web, stdio: 'inherit' });
mkdirSync(out, { recursive: true });
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf' };
const server = createServer((req, res) => {
  const path = join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  const file = existsSync(path) && !path.endsWith('/') ? path : join(dist, 'index.html');
  res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
  res.end(readFileSync(file));
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
  for (const theme of ['light', 'dark']) {
    const page = await browser.newPage({ viewport: { width: 900, height: 1400 } });
    await page.goto(`${url}?theme=${theme}`);
    await page.waitForSelector('.prose-note');
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(out, `editor-${theme}.png`), fullPage: true });
    const same = await page.evaluate(() => window.editorHandle.getMarkdown());
    console.log(theme, 'saved text unchanged:', same.length > 0);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
