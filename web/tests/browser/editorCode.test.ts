// Code blocks, diagrams and formulas in Chromium, on the editor harness
// served under the application's script policy: highlighting, a diagram,
// a formula saved as written, copy; and the libraries kept out of the
// page's first script.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
// @ts-expect-error the harness helpers are plain scripts
import { buildHarness, dist, launchBrowser, openPage, serveHarness } from '../editor-harness/serve.mjs';

let server: { url: string; stop(): Promise<void> };
let browser: Browser;
let context: BrowserContext;
let page: Page;
let problems: string[];

beforeAll(async () => {
  buildHarness();
  server = await serveHarness();
  browser = await launchBrowser();
  ({ page, context, problems } = await openPage(browser, server.url));
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

const note = [
  '# Code',
  '',
  '```TS',
  'interface Point { x: number }',
  'const answer: number = 42;',
  '```',
  '',
  '```mermaid',
  'graph LR',
  '  A[Start] --> B[End]',
  '```',
  '',
  'Area: $x^2$, costs $5 and $6.',
  '',
].join('\n');

async function openNote(text: string) {
  await page.evaluate((t) => window.openNote(t), text);
}

describe('a note with code, a diagram and a formula', () => {
  beforeAll(async () => {
    await openNote(note);
  });

  test('the TS block gets highlighted tokens', async () => {
    await page.waitForSelector('.code-block-wrap[data-language="TS"] .shiki', { timeout: 20_000 });
    const tokens = await page.$$eval('.code-block-wrap[data-language="TS"] .shiki', (spans) =>
      spans.map((s) => ({ text: s.textContent, color: getComputedStyle(s).color })),
    );
    expect(tokens.find((t) => t.text === 'interface')).toBeTruthy();
    expect(new Set(tokens.map((t) => t.color)).size).toBeGreaterThan(2);
  });

  test('the mermaid block renders an SVG', async () => {
    const img = await page.waitForSelector('.code-block-wrap[data-language="mermaid"] .mermaid-diagram img', {
      timeout: 20_000,
    });
    expect(await img.evaluate((i) => decodeURIComponent((i as HTMLImageElement).src))).toContain('Start');
    // Drawn as an image, not left broken.
    await page.waitForFunction(
      (i) => (i as HTMLImageElement).complete && (i as HTMLImageElement).naturalWidth > 0,
      img,
      { timeout: 20_000 },
    );
  });

  test('$x^2$ renders and the note is saved unchanged', async () => {
    await page.waitForSelector('[data-type="inline-math"][data-latex="x^2"] .katex', { timeout: 20_000 });
    expect(await page.$$eval('[data-type="inline-math"]', (n) => n.length)).toBe(1);
    expect(await page.evaluate(() => window.editorHandle!.getMarkdown())).toBe(note);
  });

  test('copy puts the code on the clipboard and shows Copied', async () => {
    const copy = page.locator('.code-block-wrap[data-language="TS"] .code-block-copy');
    await copy.click();
    await expect.poll(() => copy.textContent()).toBe('Copied');
    expect(await copy.getAttribute('aria-label')).toBe('Copied');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
      'interface Point { x: number }\nconst answer: number = 42;',
    );
    await expect.poll(() => copy.textContent(), { timeout: 3000 }).toBe('Copy');
  });

  test('the language menu opens under the chip and changes the fence', async () => {
    await page.locator('.code-block-wrap[data-language="TS"] .code-block-chip').click();
    await page.locator('.code-block-menu-item', { hasText: 'Set syntax highlighting' }).click();
    await page.locator('.code-block-menu-item', { hasText: /^python$/ }).click();
    expect(await page.evaluate(() => window.editorHandle!.getMarkdown())).toBe(note.replace('```TS', '```python'));
    await openNote(note);
  });

  test('nothing was blocked by the page’s policy and no error was logged', () => {
    expect(problems).toEqual([]);
  });
});

describe('the built page', () => {
  test('its first script holds none of shiki, mermaid or KaTeX', () => {
    const manifest: Record<string, { file: string; src?: string; isEntry?: boolean; imports?: string[] }> = JSON.parse(
      readFileSync(join(dist, '.vite', 'manifest.json'), 'utf8'),
    );
    const entry = Object.entries(manifest).find(([, c]) => c.isEntry)!;
    const closure = new Set<string>();
    const visit = (key: string) => {
      if (closure.has(key)) return;
      closure.add(key);
      manifest[key].imports?.forEach(visit);
    };
    visit(entry[0]);
    const read = (key: string) => readFileSync(join(dist, manifest[key].file), 'utf8');
    const first = [...closure].map(read).join('\n');
    const rest = Object.keys(manifest)
      .filter((k) => !closure.has(k) && manifest[k].file.endsWith('.js'))
      .map(read)
      .join('\n');
    // Text only each library's own code holds.
    const markers = { shiki: 'createHighlighterCoreSync', mermaid: 'flowchart-v2', katex: 'KaTeX parse error' };
    for (const [library, marker] of Object.entries(markers)) {
      expect([library, rest.includes(marker)]).toEqual([library, true]);
      expect([library, first.includes(marker)]).toEqual([library, false]);
    }
    expect(existsSync(join(dist, 'index.html'))).toBe(true);
  });
});
