// Exports through the print view against the real back end: the note
// pane's menu starts a job, the print window (a page labelled "print", as
// the dev host makes it) renders the note with the editor's own extensions
// and hands it back, and the main window hears how it ended. The dev host
// writes a PDF of the page's text, so the outline is read back with qpdf;
// the print look itself is seen in chromium's print of the print page.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { mainWindow, notices, noticeWith, openRichNote, png, shot, shotsDir, tempDir } from './support';
import { en } from '../../src/texts/en';
import { zhCN } from '../../src/texts/zh-CN';

const BLANK = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

// A PNG of one colour, with a lighter band across its middle third.
const banded = (width: number, height: number, rgb: [number, number, number]) =>
  png(width, height, (_x, y) => (y > height / 3 && y < (2 * height) / 3 ? [240, 236, 220] : rgb));

const SHOWCASE = `---
tags: [trip]
---
# Trip to the coast

We leave on Saturday morning. 周六早上出发，带上相机和地图。

## Packing

- [x] Book the train
- [ ] Pack the bag 收拾行李

> [!tip]
> Check the tide tables before the walk.

## Route

\`\`\`ts
const stops: string[] = ['Harbour', 'Cliffs'];
export function next(i: number): string {
  return stops[i % stops.length];
}
\`\`\`

\`\`\`mermaid
graph LR
  Station --> Harbour --> Cliffs
\`\`\`

The walk is $d = v \\cdot t$ long, and the tide follows

$$
h(t) = A \\sin\\left(\\frac{2\\pi t}{T}\\right)
$$

![The pier](.vaskel/assets/pier.png)

| Day | Place | 备注 |
|---|---|---|
| Sat | Harbour | Boat at 10 |
| Sun | Cliffs | 长距离徒步 |

### Times

Times are local.[^1]

[^1]: Central European Time.
`;

let print: Page;
const home = tempDir('vaskel-home-');
const out = join(home, 'exports');
const pier = banded(320, 160, [22, 122, 110]);

const app = mainWindow({
  home,
  vault: {
    'Trip.md': SHOWCASE,
    'Mixed.md':
      '---\nsecret: yes\n---\n# Mixed\n\nIn the vault:\n\n![pier](.vaskel/assets/pier.png)\n\nBeside it:\n\n![beside](../outside.png)\n\nA script:\n\n![x](javascript:alert(1))\n',
    'Short.md': '# Short\n\nA short note.\n',
  },
  width: 1280,
  height: 800,
  clipboard: true,
  notices: true,
  prepare: () => {
    mkdirSync(out, { recursive: true });
    // An image beside the vault, not in it: an export must not carry it.
    writeFileSync(join(home, 'outside.png'), banded(8, 8, [200, 30, 30]));
  },
  started: (host) => writeFileSync(join(host.vault!, '.vaskel', 'assets', 'pier.png'), pier),
  opened: async () => {
    print = await openPrintWindow();
  },
});

// The print window is created by the back end in the desktop; here it is a
// page labelled "print", of the window's size.
async function openPrintWindow(): Promise<Page> {
  const page = await app.browser.context.newPage();
  await page.setViewportSize({ width: 820, height: 900 });
  await page.goto(new URL('/?window=print', app.host.url).toString());
  await page.locator('[data-window="print"] .prose-note').waitFor();
  return page;
}

// The one pane's header (no split here).
async function noteAction(page: Page, label: string) {
  await page.getByTestId('note-actions').click();
  await page.getByRole('menuitem', { name: label }).click();
}

// A picture of the window with the notice, while the notice is still there.
async function shotWithNotice(page: Page, text: string, name: string) {
  const notice = page.locator('[data-sonner-toast]', { hasText: text });
  if (await notice.count()) await shot(page, name);
}
// An address of the program's own files in a style rule.
const PROGRAM_FILE = /url\(\s*["']?(?:[a-z]+:\/\/[^/"')]*)?\/assets\//;
const jobShown = (page: Page) => page.locator('[data-window="print"]').getAttribute('data-job');

// The note's padding (top, left) in the print window, in millimetres, and its page margins.
const printLook = (page: Page) =>
  page.evaluate(() => {
    const note = getComputedStyle(document.querySelector('.prose-note')!);
    const mm = (px: string) => Math.round((parseFloat(px) * 25.4) / 96);
    const pages = [...document.styleSheets].flatMap((s) => [...s.cssRules]).filter((r) => r instanceof CSSPageRule);
    return {
      padding: [mm(note.paddingTop), mm(note.paddingLeft)],
      margins: pages.map((r) => (r as CSSPageRule).style.margin),
    };
  });

async function invokeAsPrint(command: string, args: Record<string, unknown>) {
  const r = await fetch(new URL(`/invoke/${command}?window=print`, app.host.url), {
    method: 'POST',
    body: JSON.stringify(args),
  });
  return (await r.json()) as { ok: boolean; value?: unknown; error?: { kind: string; message: string } };
}

it('exports a note to one HTML file with the vault’s images embedded and an image beside the vault as a blank pixel', async () => {
  const { page } = app;
  await openRichNote(page, 'Mixed.md');
  const target = join(out, 'Mixed.html');
  await app.host.answerDialog(target);
  await noteAction(page, 'Export as HTML');
  await expect
    .poll(() => noticeWith(page, '', 'Note exported', target, 'Show in Finder'), { timeout: 30_000 })
    .toBe(true);
  await shotWithNotice(page, 'Note exported', 'export-html-done-light');

  const doc = readFileSync(target, 'utf8');
  expect(doc.startsWith('<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">\n<style>\n')).toBe(true);
  const images = [...doc.matchAll(/<img[^>]*?\ssrc="([^"]*)"/g)].map((m) => m[1]);
  expect(images).toEqual([`data:image/png;base64,${pier.toString('base64')}`, BLANK]);
  expect(doc).not.toMatch(/asset:\/\/|\/asset\//);
  // A script address is dropped as a link's is; the file loads nothing of
  // the program's, and a note without formulas carries no formula fonts.
  expect(doc).not.toContain('javascript:');
  expect(doc).not.toMatch(PROGRAM_FILE);
  expect(doc).toContain('data:font/woff2;base64,');
  expect(doc).not.toMatch(/@font-face\s*\{[^}]*font-family:\s*"?KaTeX/);
  // The body alone: the front matter stays out; the print view's own rules come along.
  expect(doc).toContain('<body class="light">\n<div class="prose-note"><div class="rich-note note-text">');
  expect(doc).toContain('Mixed</h1>');
  expect(doc).not.toContain('secret');
  expect(doc).toContain('.prose-note { box-sizing: border-box !important; padding: 12mm 16mm 16mm !important; }');
  // An HTML job keeps the note's own padding and the view's page margin.
  expect(await printLook(print)).toEqual({ padding: [12, 16], margins: ['12mm 14mm'] });
});

it('renders the print view with code colours, a diagram, formulas, an image, a table and Chinese text, light whatever the app’s theme', async () => {
  const { page } = app;
  // The app in dark: the print window still renders light.
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
  await print.reload();
  await print.locator('[data-window="print"] .prose-note').waitFor();
  expect(await print.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false);

  // What the view handed back had everything drawn: code colours, the
  // diagram, the formulas, the image.
  await openRichNote(page, 'Trip.md');
  const html = join(out, 'Trip.html');
  await app.host.answerDialog(html);
  await noteAction(page, 'Export as HTML');
  await expect.poll(() => noticeWith(page, '', 'Note exported', html), { timeout: 30_000 }).toBe(true);
  const whole = readFileSync(html, 'utf8');
  const doc = whole.split('<body')[1];
  // The fonts it draws with are in the file: opened from disk, with no
  // server, its formulas are set in their own fonts.
  expect(whole).not.toMatch(PROGRAM_FILE);
  expect(whole).toMatch(/@font-face\s*\{[^}]*font-family:\s*"?KaTeX_Main;[^}]*src: url\(data:font\/woff2;base64,/);
  const opened = await app.browser.context.newPage();
  await opened.goto(`file://${html}`);
  await opened.evaluate(() => document.fonts.ready);
  const loaded = await opened.evaluate(async () => {
    await Promise.all([document.fonts.load('16px KaTeX_Main'), document.fonts.load('16px KaTeX_Math')]);
    return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
  });
  expect(loaded).toEqual(expect.arrayContaining(['KaTeX_Main', 'KaTeX_Math']));
  await shot(opened, 'export-html-opened-from-disk');
  await opened.close();
  expect(doc.match(/class="shiki"/g)?.length).toBeGreaterThan(3);
  expect(doc).toContain('<div class="mermaid-diagram"><img');
  expect(doc).not.toContain('mermaid-rendering');
  expect(doc.match(/class="katex"/g)?.length).toBe(2);
  expect(doc).not.toContain('math-pending');
  expect(doc).toContain(`alt="The pier"`);
  expect(doc).toContain(`data:image/png;base64,${pier.toString('base64')}`);
  expect(doc).toContain('长距离徒步');

  // Wide margins and A4 in the settings: the job takes the margin, the PDF the paper.
  await app.host.invoke('set_pdf_settings', { pdf: { paper: 'a4', margins: 'wide' } });
  await openRichNote(page, 'Trip.md');
  const target = join(out, 'Trip.pdf');
  await app.host.answerDialog(target);
  await noteAction(page, 'Export as PDF');
  await expect.poll(() => noticeWith(page, '', 'Note exported', target), { timeout: 30_000 }).toBe(true);
  await shotWithNotice(page, 'Note exported', 'export-pdf-done-dark');

  const view = print.locator('[data-window="print"] .prose-note');
  expect(await view.locator('h1').innerText()).toBe('Trip to the coast');
  expect(await view.innerText()).not.toContain('tags:');
  expect(await view.locator('.code-block-wrap[data-language="ts"] .shiki').count()).toBeGreaterThan(3);
  expect(await view.locator('.mermaid-preview .mermaid-diagram img').count()).toBe(1);
  expect(await view.locator('.mermaid-rendering').count()).toBe(0);
  expect(await view.locator('.katex').count()).toBe(2);
  expect(await view.locator('.math-pending').count()).toBe(0);
  expect(await view.locator('img[alt="The pier"]').evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(320);
  expect(await view.locator('table td').allInnerTexts()).toContain('长距离徒步');
  // A code block keeps its language label, not its buttons.
  expect(await view.locator('.code-block-copy').first().isVisible()).toBe(false);
  expect(await view.locator('.code-block-language').first().isVisible()).toBe(true);

  // A PDF job takes the page margin of the settings instead of the note's padding.
  expect(await printLook(print)).toEqual({ padding: [0, 0], margins: ['12mm 14mm', '20mm'] });
  expect(execFileSync('pdfinfo', [target], { encoding: 'utf8' })).toMatch(/Page size:\s+595\.276 x 841\.89 pts \(A4\)/);

  // The headings, nested, became the PDF's outline.
  const outline = JSON.parse(execFileSync('qpdf', ['--json', '--json-key=outlines', target], { encoding: 'utf8' }))
    .outlines as { title: string; kids: unknown[] }[];
  const shape = (items: { title: string; kids: unknown[] }[]): string =>
    items
      .map((i) => i.title + (i.kids.length ? `{${shape(i.kids as { title: string; kids: unknown[] }[])}}` : ''))
      .join(',');
  expect(shape(outline)).toBe('Trip to the coast{Packing,Route{Times}}');

  // Once the page was printed the window is hidden again.
  const hidden = print.waitForResponse((r) => r.url().includes('/invoke/hide_print_window'));
  await print.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  expect(await (await hidden).json()).toEqual({ ok: true, value: null });

  await print.screenshot({ path: join(shotsDir, 'print-view.png'), fullPage: true });
  // The print look: chromium's print of the same page, on A4, its pages as pictures.
  mkdirSync(shotsDir, { recursive: true });
  const pdf = join(out, 'print-look.pdf');
  await print.pdf({ path: pdf, format: 'A4', preferCSSPageSize: true, printBackground: true });
  execFileSync('pdftoppm', ['-png', '-r', '80', pdf, join(shotsDir, 'print-look')]);
  expect(readdirSync(shotsDir).filter((f) => f.startsWith('print-look')).length).toBeGreaterThan(0);
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false);
});

it('a cancelled save dialog changes nothing', async () => {
  const { page } = app;
  await openRichNote(page, 'Short.md');
  const shownBefore = await jobShown(print);
  const filesBefore = readdirSync(out);
  const noticesBefore = (await notices(page)).length;
  for (const label of ['Export as PDF', 'Export as HTML', 'Export as Markdown']) {
    await app.host.answerDialog(null);
    const answered = page.waitForResponse((r) => /\/invoke\/(start_print_export|export_note)/.test(r.url()));
    await noteAction(page, label);
    expect(await (await answered).json()).toEqual({ ok: true, value: null });
  }
  expect(await app.host.invoke('current_print_job')).toBeNull();
  expect(await jobShown(print)).toBe(shownBefore);
  expect(readdirSync(out)).toEqual(filesBefore);
  expect((await notices(page)).slice(noticesBefore)).toEqual([]);
});

it('two jobs, then a ready for the first: "stale print job"; the print window opened later takes the pending one', async () => {
  const { page } = app;
  await print.close();
  await openRichNote(page, 'Short.md');
  const pendingId = () => app.host.invoke<{ id: number } | null>('current_print_job').then((j) => j?.id ?? null);
  await noteAction(page, 'Copy as rich text');
  await expect.poll(pendingId).not.toBeNull();
  const first = (await pendingId())!;
  await noteAction(page, 'Copy as rich text');
  await expect.poll(pendingId).not.toBe(first);

  const stale = await invokeAsPrint('print_view_ready', {
    id: first,
    bodyHtml: '<p>old</p>',
    pageCss: '',
    headings: [],
  });
  expect(stale).toEqual({ ok: false, error: { kind: 'other', message: 'stale print job' } });

  // A print window that starts after the job was sent asks for it.
  print = await openPrintWindow();
  await expect.poll(() => noticeWith(page, '', 'Copied as rich text'), { timeout: 30_000 }).toBe(true);
  expect(await app.host.invoke('current_print_job')).toBeNull();
  const copied = await page.evaluate(async () => {
    const [item] = await navigator.clipboard.read();
    return {
      types: [...item.types].sort(),
      html: await (await item.getType('text/html')).text(),
      plain: await (await item.getType('text/plain')).text(),
    };
  });
  expect(copied.types).toEqual(['text/html', 'text/plain']);
  expect(copied.html).toContain('Short</h1>');
  expect(copied.plain).toBe('# Short\n\nA short note.\n');
});

it('shows a failed export like every failed action: an error notice with the message', async () => {
  const { page } = app;
  await openRichNote(page, 'Short.md');
  const nowhere = join(home, 'no such folder');
  for (const [label, file, message] of [
    ['Export as PDF', 'Short.pdf', 'PDF export failed'],
    ['Export as Markdown', 'Short.md', 'io error'],
  ] as const) {
    await app.host.answerDialog(join(nowhere, file));
    await noteAction(page, label);
    await expect.poll(() => noticeWith(page, 'error', message), { timeout: 30_000 }).toBe(true);
    await shotWithNotice(page, message, `export-failed-${file.split('.')[1]}`);
  }
  expect(existsSync(nowhere)).toBe(false);
});

it('offers the exports in the note’s menu and announces them in both languages', async () => {
  const { page } = app;
  for (const [language, table] of [
    ['en', en],
    ['zh-CN', zhCN],
  ] as const) {
    await app.host.invoke('set_language', { language });
    await page.reload();
    await page.getByTestId('app-shell').waitFor({ state: 'visible', timeout: 20_000 });
    await openRichNote(page, 'Short.md');
    await page.getByTestId('note-actions').click();
    const items = await page.getByRole('menuitem').allInnerTexts();
    expect(items.map((s) => s.trim())).toEqual(
      (
        [
          'editor.copyMarkdown',
          'editor.exportMarkdown',
          'editor.exportPdf',
          'editor.exportHtml',
          'editor.copyRich',
          'editor.deleteNote',
        ] as const
      ).map((key) => table[key]),
    );
    await shot(page, `export-menu-${language}`);
    await page.getByRole('menuitem', { name: table['editor.copyRich'] }).click();
    await expect.poll(() => noticeWith(page, '', table['toast.richCopied']), { timeout: 30_000 }).toBe(true);
    await shotWithNotice(page, table['toast.richCopied'], `export-rich-copied-${language}`);
  }
  await app.host.invoke('set_language', { language: 'en' });
});
