// The rich editor used on a note as people write them, against the real
// back end: typing in one paragraph rewrites that paragraph's lines and no
// others, whatever surrounds it; text that only looks like a list stays
// text; links lead only to the web, mail and notes inside the vault; every
// construct is shown as what it is, in either theme.
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  currentPane as pane,
  distDir,
  launchBrowser,
  openMain,
  openRichNote as openNote,
  richEditor as editor,
  shot,
  startDevhost,
  type Browser,
  type DevHost,
} from './support';

// Every construct a real note has, with the traps of each.
const REAL = [
  '---',
  'title: "Real note"',
  'tags:',
  '  - audit',
  '---',
  '# Real note',
  '',
  'Intro paragraph costs $5 and <kbd>Ctrl</kbd>+<kbd>K</kbd>, see [[Meeting notes#Agenda|the agenda]] and [[Ideas]].  ',
  'Second line after a hard break\\',
  'third line.',
  '',
  '* [ ] todo',
  '    * [/] doing [[Meeting notes]] ◷2026-01-02',
  '        + [x] done ✓2026-03-01T09:15',
  '    * [-] canceled ✗2026-03-02',
  '',
  '- loose one',
  '',
  '- loose two',
  '',
  '- loose three',
  '',
  '| Item | Cost |',
  '|:-----|-----:|',
  '| tea  | $3   |',
  '',
  '```weird-lang {.x}',
  '[[ -f x ]] && echo',
  '```',
  '',
  '> [!warning]- Careful',
  '> body *here*',
  '',
  'A footnote[^1] and a [reference][ref].',
  '',
  'Target paragraph.',
  '',
  '![tide](.vaskel/assets/tide.png "The tide")',
  '',
  '[ref]: https://example.com/ref "Ref"',
  '',
  '[^1]: The note',
  '    continued.',
  '',
].join('\r\n');

let host: DevHost;
let browser: Browser;
let opened: string[] = [];
let saves = 0;

beforeAll(async () => {
  host = await startDevhost({
    web: distDir,
    vault: {
      'Real.md': REAL,
      // The same note, left unedited for what it shows.
      'Shown.md': REAL,
      'Meeting notes.md': '# Agenda\n',
      'Looks.md': 'Above\n\nBelow\n',
      'Paste.md': 'Paste here.\n',
      'Links.md':
        'Go [away](//evil.example/x), [up](../Outside.md), [deep](a/../../Escape.md), [ftp](ftp://files.example.com/a) and [home](sub/Home.md).\n\nLink me here.\n',
    },
  });
  // A small PNG for the note's image.
  mkdirSync(join(host.vault!, '.vaskel', 'assets'), { recursive: true });
  writeFileSync(
    join(host.vault!, '.vaskel', 'assets', 'tide.png'),
    Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAABgAAAAMCAIAAAD3UuoiAAAAF0lEQVR4nGOQq8ijCmIYNWjUoFGD8CEAObgkkK5e/S0AAAAASUVORK5CYII=',
      'base64',
    ),
  );
  browser = await launchBrowser({ width: 1280, height: 1000 });
  browser.page.on('request', (r) => {
    const path = decodeURIComponent(new URL(r.url()).pathname);
    if (path === '/invoke/save_note') saves++;
    if (path === '/invoke/shell:opener.open_url') opened.push(JSON.parse(r.postData() ?? '{}').url);
  });
  await openMain(browser.page, host);
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

const file = (rel: string) => join(host.vault!, 'notes', rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');

/** Lines of `after` that differ from `before`, outside their common first and last lines. */
function changed(before: string, after: string): { removed: string[]; added: string[] } {
  const a = before.split('\n');
  const b = after.split('\n');
  let p = 0;
  while (p < a.length && p < b.length && a[p] === b[p]) p++;
  let s = 0;
  while (s < a.length - p && s < b.length - p && a[a.length - 1 - s] === b[b.length - 1 - s]) s++;
  return { removed: a.slice(p, a.length - s), added: b.slice(p, b.length - s) };
}

async function typeAtEnd(page: Page, selector: string, text: string, typed: string) {
  await editor(page).locator(selector, { hasText: text }).first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(typed);
}

it('an edit in one paragraph of a real note rewrites only that paragraph’s line', async () => {
  const { page } = browser;
  await openNote(page, 'Real.md');
  // Opened and left alone, nothing is written.
  await page.waitForTimeout(900);
  expect(saves).toBe(0);
  expect(disk('Real.md')).toBe(REAL);

  await typeAtEnd(page, 'p', 'Target paragraph', ' Edited');
  await expect.poll(() => disk('Real.md')).not.toBe(REAL);
  expect(changed(REAL, disk('Real.md'))).toEqual({
    removed: ['Target paragraph.\r'],
    added: ['Target paragraph. Edited\r'],
  });
});

it('typing at the end of the middle item of a loose list keeps its blank lines', async () => {
  const { page } = browser;
  await openNote(page, 'Real.md');
  const before = disk('Real.md');
  await typeAtEnd(page, 'li', 'loose two', '!');
  await expect.poll(() => disk('Real.md')).not.toBe(before);
  expect(changed(before, disk('Real.md'))).toEqual({ removed: ['- loose two\r'], added: ['- loose two!\r'] });
});

it('ticking a nested task writes that task’s line only', async () => {
  const { page } = browser;
  await openNote(page, 'Real.md');
  const before = disk('Real.md');
  await editor(page)
    .locator('li[data-checked]', { hasText: 'todo' })
    .first()
    .locator('input[type="checkbox"]')
    .first()
    .click();
  await expect.poll(() => disk('Real.md')).not.toBe(before);
  const { removed, added } = changed(before, disk('Real.md'));
  expect(removed).toEqual(['* [ ] todo\r']);
  expect(added).toHaveLength(1);
  expect(added[0]).toMatch(/^\* \[x\] todo ✓\d{4}-\d{2}-\d{2}T\d{2}:\d{2}\r$/);
});

it('a list rule taken back with Backspace leaves text that stays a paragraph', async () => {
  const { page } = browser;
  await openNote(page, 'Looks.md');
  await editor(page).locator('p', { hasText: 'Above' }).click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('- ');
  await expect.poll(() => editor(page).locator('ul').count()).toBe(1);
  await page.keyboard.press('Backspace');
  await expect.poll(() => editor(page).locator('ul').count()).toBe(0);
  await page.keyboard.type('not a list');
  await expect.poll(() => disk('Looks.md')).toBe('Above\n\n\\- not a list\n\nBelow\n');
  // Opened again, it is still the paragraph it was.
  await openNote(page, 'Real.md');
  await openNote(page, 'Looks.md');
  await expect.poll(() => editor(page).locator('p', { hasText: '- not a list' }).count()).toBe(1);
  expect(await editor(page).locator('ul').count()).toBe(0);
});

function filesUnder(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...filesUnder(p).map((f) => `${name}/${f}`));
    else out.push(name);
  }
  return out.sort();
}

it('links lead only to the web, mail and notes inside the vault', async () => {
  const { page } = browser;
  await openNote(page, 'Links.md');
  const outside = dirname(host.vault!);
  const around = readdirSync(outside).sort();
  const notesBefore = filesUnder(join(host.vault!, 'notes'));
  opened = [];
  for (const text of ['away', 'up', 'deep', 'ftp']) {
    await editor(page).locator('a', { hasText: text }).first().click();
    await page.waitForTimeout(150);
    expect(await pane(page).getAttribute('data-note-key')).toBe('vault:Links.md');
  }
  expect(opened).toEqual([]);
  expect(readdirSync(outside).sort()).toEqual(around);
  expect(existsSync(join(host.vault!, 'Outside.md'))).toBe(false);
  expect(filesUnder(join(host.vault!, 'notes'))).toEqual(notesBefore);

  // A note path inside the vault is created and opened.
  await editor(page).locator('a', { hasText: 'home' }).click();
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe('vault:sub/Home.md');
  expect(existsSync(file('sub/Home.md'))).toBe(true);

  // The link field takes web addresses only.
  await openNote(page, 'Links.md');
  const menu = page.getByTestId('selection-menu');
  await editor(page)
    .locator('p', { hasText: 'Link me here' })
    .dblclick({ position: { x: 8, y: 8 } });
  await menu.getByRole('button', { name: 'Link' }).click();
  const field = menu.getByPlaceholder('Paste a link…');
  await field.fill('ftp://files.example.com/b');
  await field.press('Enter');
  await page.waitForTimeout(700);
  expect(disk('Links.md').split('\n')[2]).toBe('Link me here.');
  await editor(page)
    .locator('p', { hasText: 'Link me here' })
    .dblclick({ position: { x: 8, y: 8 } });
  await menu.getByRole('button', { name: 'Link' }).click();
  await field.fill('//example.com/b');
  await field.press('Enter');
  await expect.poll(() => disk('Links.md').split('\n')[2]).toBe('[Link](https://example.com/b) me here.');
});

it('pasted HTML keeps its web and note links only', async () => {
  const { page } = browser;
  await openNote(page, 'Paste.md');
  await editor(page).locator('p', { hasText: 'Paste here.' }).click();
  await page.keyboard.press('End');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData(
      'text/html',
      '<p><a href="javascript:alert(1)">js</a> <a href="ftp://files.example.com/x">ftp</a> <a href="//evil.example/x">host</a> <a href="https://example.com/ok">web</a> <a href="Meeting%20notes.md">note</a></p>',
    );
    data.setData('text/plain', 'js ftp host web note');
    const target = document.querySelector('[data-pane][data-current="true"] .ProseMirror')!;
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect
    .poll(() => disk('Paste.md'))
    .toBe('Paste here.js ftp host [web](https://example.com/ok) [note](Meeting%20notes.md)\n');
});

/** What the editor shows of the real note, construct by construct (the theme aside). */
function shownNote(page: Page) {
  return editor(page).evaluate((root) => {
    const texts = (selector: string) => [...root.querySelectorAll(selector)].map((el) => el.textContent ?? '');
    const img = root.querySelector('img');
    return {
      headings: texts('h1, h2, h3'),
      introLines: root.querySelector('p')!.querySelectorAll(':scope > br').length + 1,
      inlineHtml: texts('.html-inline'),
      links: [...root.querySelectorAll('a')].map((a) => ({
        text: a.textContent,
        href: a.getAttribute('href'),
        broken: a.querySelector('.link-broken') !== null,
      })),
      tasks: [...root.querySelectorAll('li[data-type="taskItem"]')].map((li) => ({
        text: li.querySelector('p')!.textContent,
        checked: li.getAttribute('data-checked'),
        status: li.getAttribute('data-status'),
        depth: (function depth(el: Element | null): number {
          const list = el?.parentElement?.closest('li[data-type="taskItem"]') ?? null;
          return list ? depth(list) + 1 : 0;
        })(li),
      })),
      stamps: texts('.task-stamp'),
      plainItems: texts('ul:not([data-type]) > li'),
      table: [...root.querySelectorAll('table tr')].map((tr) =>
        [...tr.children].map((cell) => `${cell.tagName.toLowerCase()}:${cell.textContent}`),
      ),
      code: { language: texts('.code-block-language'), text: texts('pre code') },
      callout: {
        kind: root.querySelector('blockquote')?.getAttribute('data-callout'),
        label: texts('.callout-label'),
        title: texts('.callout-title'),
      },
      footnotes: texts('.footnote-num, .footnote-def'),
      image: { alt: img?.alt, caption: texts('.image-caption') },
      source: texts('.source-block'),
      frontMatterInText: /title: |tags:/.test(root.textContent ?? ''),
    };
  });
}

const REAL_SHOWN = {
  headings: ['Real note'],
  introLines: 3,
  inlineHtml: ['<kbd>', '</kbd>', '<kbd>', '</kbd>'],
  links: [
    { text: 'the agenda', href: 'Meeting%20notes.md#Agenda', broken: false },
    { text: 'Ideas', href: 'Ideas.md', broken: true },
    { text: 'Meeting notes', href: 'Meeting%20notes.md', broken: false },
    { text: 'reference', href: 'https://example.com/ref', broken: false },
  ],
  tasks: [
    { text: 'todo', checked: 'false', status: null, depth: 0 },
    { text: 'doing Meeting notes ◷2026-01-02', checked: 'false', status: 'doing', depth: 1 },
    { text: 'done ✓2026-03-01T09:15', checked: 'true', status: null, depth: 2 },
    { text: 'canceled ✗2026-03-02', checked: 'false', status: 'canceled', depth: 1 },
  ],
  stamps: ['◷2026-01-02', '✓2026-03-01T09:15', '✗2026-03-02'],
  plainItems: ['loose one', 'loose two', 'loose three'],
  table: [
    ['th:Item', 'th:Cost'],
    ['td:tea', 'td:$3'],
  ],
  code: { language: ['weird-lang {.x}'], text: ['[[ -f x ]] && echo'] },
  callout: { kind: 'warning', label: ['Warning'], title: [' Careful'] },
  footnotes: ['1', '1.'],
  image: { alt: 'tide', caption: ['The tide'] },
  source: ['[ref]: https://example.com/ref "Ref"'],
  frontMatterInText: false,
};

it('shows the real note in both themes', async () => {
  const { page } = browser;
  const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
  const look = () =>
    editor(page).evaluate((root) => ({
      ink: getComputedStyle(root).color,
      page: getComputedStyle(document.body).backgroundColor,
    }));
  await openNote(page, 'Shown.md');
  // Every construct as what it is; the front matter as the note's properties.
  await expect.poll(() => shownNote(page)).toEqual(REAL_SHOWN);
  expect(await pane(page).getByTestId('property').allTextContents()).toEqual(['TitleReal note', 'Tagsaudit']);
  await expect
    .poll(() =>
      editor(page)
        .locator('img')
        .evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth),
    )
    .toBe(24);
  expect(await dark()).toBe(false);
  const light = await look();
  await shot(page, 'audit-real-note-light');

  await page.keyboard.press('Control+Shift+D');
  await expect.poll(dark).toBe(true);
  await page.waitForTimeout(300);
  // The same note, drawn in other colours.
  const darkLook = await look();
  expect(darkLook.ink).not.toBe(light.ink);
  expect(darkLook.page).not.toBe(light.page);
  expect(await shownNote(page)).toEqual(REAL_SHOWN);
  await shot(page, 'audit-real-note-dark');
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(dark).toBe(false);
  // Looked at, not changed.
  expect(disk('Shown.md')).toBe(REAL);
});
