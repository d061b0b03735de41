// The note pane's rich editor against the real back end: it is what a
// note opens in, typing saves only the lines it changed, an outside edit
// merges with the typing, an outside change shows when nothing is
// unsaved, and the source toggle carries unsaved text both ways.
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import {
  caretAtEnd as caretAfter,
  currentPane as pane,
  mainWindow,
  openRichNote as openNote,
  richEditor as editor,
  shot,
} from './support';

const TRAPS =
  '---\ntitle: Trip\ntags:\n  - travel\n---\n# Trip\n\nFirst  paragraph with $5 and <b>html</b>.\n\n- [ ] pack\n  - [x] socks ✅ 2026-01-02\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\nSecond paragraph.\n';
const PARAS = 'First paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n';

let saves = 0;
const usage: string[] = [];
let opened: string[] = [];

const app = mainWindow({
  vault: {
    'Trip.md': TRAPS,
    'Paras.md': PARAS,
    'Quiet.md': 'Before\n',
    'Switch.md': 'One\n\nTwo\n',
    'Links.md': 'See [[Ideas]] and [the site](https://example.com/x).\n\nPlan\n',
    'Meeting notes.md': '# Agenda\n',
    'Marks.md': 'one word here\n\nlink me\n',
    'Menus.md': 'Start\n',
    'Escape.md': 'Alpha\n',
    'Table.md': '| Day | Place |\n|---|---|\n| Sat | Harbour |\n',
    'Find.md': '**cat** and cat\n',
    'Typing.md': 'Start\n',
    'Blank.md': '',
    'Undo A.md': 'Alpha text\n',
    'Undo B.md': 'Beta text\n',
    'Escaped.md':
      'Read [Links, backlinks and the graph](Getting%20started/Links%2C%20backlinks%20and%20the%20graph.md) and [the Q&A](Q%26A%3A%20why%3F.md#Part%20%231).\n',
    'Getting started/Links, backlinks and the graph.md': '# Links, backlinks and the graph\n',
    'Q&A: why?.md': '# Part #1\n',
  },
  width: 1280,
  height: 800,
  beforeOpen: (page) => {
    page.on('request', (r) => {
      const path = decodeURIComponent(new URL(r.url()).pathname);
      if (path === '/invoke/save_note') saves++;
      if (path === '/invoke/record_usage') usage.push(JSON.parse(r.postData() ?? '{}').event);
      if (path === '/invoke/shell:opener.open_url') opened.push(JSON.parse(r.postData() ?? '{}').url);
    });
  },
});

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const toastText = (page: Page) => page.locator('[data-sonner-toast]').allTextContents();

it('opens a note in the rich editor and saves an edit as that line alone', async () => {
  const { page } = app;
  saves = 0;
  await openNote(page, 'Trip.md');
  expect(await pane(page).getAttribute('data-mode')).toBe('rich');
  await expect.poll(() => page.locator('[data-testid="property"]').count()).toBe(2);
  expect(await editor(page).locator('table').count()).toBe(1);
  // Opening saves nothing.
  await page.waitForTimeout(900);
  expect(saves).toBe(0);
  await caretAfter(page, 'Second paragraph.');
  await page.keyboard.type(' Edited');
  await expect.poll(() => disk('Trip.md')).toBe(TRAPS.replace('Second paragraph.', 'Second paragraph. Edited'));
  await shot(page, 'note-rich-en-light');
});

it('merges an outside edit of another paragraph with the typing', async () => {
  const { page } = app;
  await openNote(page, 'Paras.md');
  await caretAfter(page, 'First paragraph.');
  await page.keyboard.type(' Mine.');
  writeFileSync(file('Paras.md'), PARAS.replace('Third paragraph.', 'Third paragraph, theirs.'));
  const merged = 'First paragraph. Mine.\n\nSecond paragraph.\n\nThird paragraph, theirs.\n';
  await expect.poll(() => disk('Paras.md')).toBe(merged);
  await expect.poll(() => editor(page).innerText()).toContain('Third paragraph, theirs.');
  await expect.poll(() => toastText(page)).toContain('Another app changed this note too; both changes are kept');
  // The merged text is the new base, and the caret stayed where it was.
  await page.keyboard.type('!');
  await expect.poll(() => disk('Paras.md')).toBe(merged.replace('Mine.', 'Mine.!'));
});

it('shows an outside change when nothing is unsaved, and saves nothing', async () => {
  const { page } = app;
  await openNote(page, 'Quiet.md');
  saves = 0;
  writeFileSync(file('Quiet.md'), 'After, from *outside*\n');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect.poll(() => editor(page).innerText()).toContain('After, from outside');
  expect(await editor(page).locator('em').count()).toBe(1);
  await page.waitForTimeout(900);
  expect(saves).toBe(0);
  expect(disk('Quiet.md')).toBe('After, from *outside*\n');
});

// The second note opens in an editor built ahead while the window was idle,
// with the first note's tab still open beside it.
it('a note opened after another keeps its own undo and saves to its own file', async () => {
  const { page } = app;
  await openNote(page, 'Undo A.md');
  await caretAfter(page, 'Alpha text');
  await page.keyboard.type(' one');
  await expect.poll(() => disk('Undo A.md')).toBe('Alpha text one\n');
  await page.waitForTimeout(1000);
  await openNote(page, 'Undo B.md');
  await caretAfter(page, 'Beta text');
  await page.keyboard.type(' two');
  await expect.poll(() => disk('Undo B.md')).toBe('Beta text two\n');
  await page.keyboard.press('Control+z');
  await expect.poll(() => disk('Undo B.md')).toBe('Beta text\n');
  // Nothing of the first note is in this one's history.
  await page.keyboard.press('Control+z');
  await page.waitForTimeout(900);
  expect(disk('Undo B.md')).toBe('Beta text\n');
  expect(disk('Undo A.md')).toBe('Alpha text one\n');
  expect((await editor(page).innerText()).trim()).toBe('Beta text');
  // The first note's own history is whole.
  await openNote(page, 'Undo A.md');
  await caretAfter(page, 'Alpha text one');
  await page.keyboard.press('Control+z');
  await expect.poll(() => disk('Undo A.md')).toBe('Alpha text\n');
  expect(disk('Undo B.md')).toBe('Beta text\n');
});

it('carries unsaved text to the source editor and back', async () => {
  const { page } = app;
  await openNote(page, 'Switch.md');
  await caretAfter(page, 'One');
  await page.keyboard.type(' rich');
  const toggle = page.getByTestId('source-toggle');
  expect(await toggle.getAttribute('aria-label')).toBe('Show Markdown source');
  await toggle.click();
  await expect.poll(() => pane(page).getAttribute('data-mode')).toBe('source');
  await expect
    .poll(() => page.locator('[data-pane][data-current="true"] .cm-content').innerText())
    .toContain('One rich');
  expect(await toggle.getAttribute('aria-pressed')).toBe('true');
  await page.locator('[data-pane][data-current="true"] .cm-line', { hasText: 'Two' }).click();
  await page.keyboard.press('End');
  await page.keyboard.type(' **source**');
  await toggle.click();
  await expect.poll(() => pane(page).getAttribute('data-mode')).toBe('rich');
  await expect.poll(() => editor(page).locator('strong').innerText()).toBe('source');
  await expect.poll(() => disk('Switch.md')).toBe('One rich\n\nTwo **source**\n');
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
  await openNote(page, 'Trip.md');
  await shot(page, 'note-rich-en-dark');
  await page.keyboard.press('Control+Shift+D');
});

it('writes a typed wiki link as a Markdown note link, marks a broken one and creates its note on a click', async () => {
  const { page } = app;
  await openNote(page, 'Links.md');
  await caretAfter(page, 'Plan');
  await page.keyboard.type(' [[Meeting notes#Agenda|the agenda]]');
  await page.keyboard.type('next');
  await expect
    .poll(() => disk('Links.md'))
    .toBe(
      'See [[Ideas]] and [the site](https://example.com/x).\n\nPlan [the agenda](Meeting%20notes.md#Agenda) next\n',
    );
  const ideas = editor(page).locator('a', { hasText: 'Ideas' });
  await expect
    .poll(() => ideas.evaluate((a) => !!(a.closest('.link-broken') ?? a.querySelector('.link-broken'))))
    .toBe(true);
  const agenda = editor(page).locator('a', { hasText: 'the agenda' });
  expect(await agenda.evaluate((a) => !!(a.closest('.link-broken') ?? a.querySelector('.link-broken')))).toBe(false);
  await shot(page, 'note-links-en-light');

  // An https link goes to the system; the page stays where it is.
  const url = page.url();
  opened = [];
  await editor(page).locator('a', { hasText: 'the site' }).click();
  await expect.poll(() => opened).toEqual(['https://example.com/x']);
  expect(page.url()).toBe(url);
  expect(await pane(page).getAttribute('data-note-key')).toBe('vault:Links.md');

  await ideas.click();
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe('vault:Ideas.md');
  expect(existsSync(file('Ideas.md'))).toBe(true);
  // Back in the linking note the link is no longer broken.
  await openNote(page, 'Links.md');
  await expect.poll(() => editor(page).locator('.link-broken').count()).toBe(0);
});

// A link's escapes are read as the back end reads them for backlinks: the
// click opens the note that is there, and makes no note of the escaped name.
it('opens the note an escaped link names, and creates none', async () => {
  const { page } = app;
  const before = readdirSync(join(app.host.vault!, 'notes'), { recursive: true }).sort();
  for (const [text, rel] of [
    ['Links, backlinks and the graph', 'Getting started/Links, backlinks and the graph.md'],
    ['the Q&A', 'Q&A: why?.md'],
  ]) {
    await openNote(page, 'Escaped.md');
    await editor(page).locator('a', { hasText: text }).click();
    await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe(`vault:${rel}`);
    await expect.poll(() => editor(page).textContent()).toContain(rel === 'Q&A: why?.md' ? 'Part #1' : 'the graph');
  }
  expect(readdirSync(join(app.host.vault!, 'notes'), { recursive: true }).sort()).toEqual(before);
});

it('makes a selection bold and a link from the selection menu', async () => {
  const { page } = app;
  await openNote(page, 'Marks.md');
  const menu = page.getByTestId('selection-menu');
  await editor(page)
    .locator('p', { hasText: 'one word here' })
    .dblclick({ position: { x: 40, y: 8 } });
  await menu.waitFor();
  await menu.getByRole('button', { name: 'Bold' }).click();
  await expect.poll(() => disk('Marks.md')).toBe('one **word** here\n\nlink me\n');
  await shot(page, 'selection-menu-en-light');

  await editor(page)
    .locator('p', { hasText: 'link me' })
    .dblclick({ position: { x: 52, y: 8 } });
  await menu.getByRole('button', { name: 'Link' }).click();
  const field = menu.getByPlaceholder('Paste a link…');
  await field.fill('example.com');
  await field.press('Enter');
  await expect.poll(() => disk('Marks.md')).toBe('one **word** here\n\nlink [me](https://example.com)\n');
  await page.keyboard.press('Control+Shift+D');
  await editor(page)
    .locator('p', { hasText: 'one' })
    .dblclick({ position: { x: 10, y: 8 } });
  await menu.waitFor();
  await shot(page, 'selection-menu-en-dark');
  await page.keyboard.press('Control+Shift+D');
});

it('makes a Python code block from "/" and a journal link from "@tom"', async () => {
  const { page } = app;
  await page.clock.setFixedTime(new Date(2026, 11, 31, 10, 0));
  await openNote(page, 'Menus.md');
  await caretAfter(page, 'Start');
  await page.keyboard.press('Enter');
  await page.keyboard.type('/');
  const blocks = page.getByTestId('block-menu');
  await blocks.waitFor();
  await shot(page, 'block-menu-en-light');
  await page.keyboard.type('py');
  await expect.poll(() => blocks.locator('[aria-selected="true"]').innerText()).toBe('Code block: Python');
  await page.keyboard.press('Enter');
  await page.keyboard.type('print(1)');
  await expect.poll(() => disk('Menus.md')).toBe('Start\n\n```python\nprint(1)\n```\n');
  // Below the code block, a date.
  await caretAfter(page, 'Start');
  await page.keyboard.type(' due @tom');
  const dates = page.getByTestId('date-menu');
  await expect.poll(() => dates.locator('[aria-selected="true"]').innerText()).toContain('2027-01-01');
  await page.keyboard.press('Control+Shift+D');
  await shot(page, 'date-menu-en-dark');
  await page.keyboard.press('Control+Shift+D');
  await page.keyboard.press('Enter');
  await page.keyboard.type('ok');
  await expect
    .poll(() => disk('Menus.md'))
    .toBe('Start due [2027-01-01](journal/2027-01-01.md) ok\n\n```python\nprint(1)\n```\n');
});

it('keeps a "/" menu closed with Escape shut while the caret moves, and opens it for a new "/"', async () => {
  const { page } = app;
  await openNote(page, 'Escape.md');
  await caretAfter(page, 'Alpha');
  await page.keyboard.type(' /he');
  const blocks = page.getByTestId('block-menu');
  await blocks.waitFor();
  // The trigger's text is drawn with the menu.
  const trigger = editor(page).locator('.slash-trigger');
  await expect.poll(() => trigger.allInnerTexts()).toEqual(['/he']);
  await page.keyboard.press('Escape');
  await expect.poll(() => blocks.count()).toBe(0);
  await expect.poll(() => trigger.count()).toBe(0);
  // Caret moves and more typing are transactions too.
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.type('a');
  await page.waitForTimeout(150);
  expect(await blocks.count()).toBe(0);
  await page.keyboard.type(' /');
  await blocks.waitFor();
  await page.keyboard.press('Escape');
  await expect.poll(() => disk('Escape.md')).toBe('Alpha /hea /\n');
});

it('a right click in a table cell opens the table menu, whose items act on that cell', async () => {
  const { page } = app;
  await openNote(page, 'Table.md');
  await editor(page).locator('td', { hasText: 'Harbour' }).click({ button: 'right' });
  const menu = page.getByRole('menu');
  await expect
    .poll(() => menu.getByRole('menuitem').allInnerTexts())
    .toEqual([
      'Insert row above',
      'Insert row below',
      'Insert column left',
      'Insert column right',
      'Align column center',
      'Align column right',
      'Delete row',
      'Delete column',
      'Delete table',
    ]);
  await menu.getByRole('menuitem', { name: 'Align column right' }).click();
  await expect.poll(() => disk('Table.md').split('\n')[1].replace(/ /g, '')).toBe('|---|---:|');
  await editor(page).locator('td', { hasText: 'Sat' }).click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Delete row' }).click();
  await expect.poll(() => disk('Table.md').includes('Sat')).toBe(false);
});

it('finds "1 of 2", wraps with Next, and replaces all keeping bold', async () => {
  const { page } = app;
  await openNote(page, 'Find.md');
  await caretAfter(page, 'and cat');
  usage.length = 0;
  await page.keyboard.press('Control+Alt+f');
  const bar = page.getByTestId('find-bar');
  // Opening the bar counts once; asking again while it is open does not.
  await bar.waitFor();
  await page.keyboard.press('Control+f');
  await expect.poll(() => usage.filter((e) => e === 'find_replace')).toEqual(['find_replace']);
  await bar.getByLabel('Find', { exact: true }).fill('cat');
  const count = page.getByTestId('find-count');
  await expect.poll(() => count.innerText()).toBe('1 of 2');
  await bar.getByRole('button', { name: 'Next match' }).click();
  await expect.poll(() => count.innerText()).toBe('2 of 2');
  await bar.getByRole('button', { name: 'Next match' }).click();
  await expect.poll(() => count.innerText()).toBe('1 of 2');
  await shot(page, 'find-bar-en-light');
  await bar.getByLabel('Replace with').fill('dog');
  await bar.getByRole('button', { name: 'Replace all' }).click();
  await expect.poll(() => disk('Find.md')).toBe('**dog** and dog\n');
  await page.keyboard.press('Escape');
  await expect.poll(() => bar.count()).toBe(0);
});

it('typography leaves inline code and maths as typed, and replaces elsewhere', async () => {
  const { page } = app;
  await openNote(page, 'Typing.md');
  await caretAfter(page, 'Start');
  await page.keyboard.press('Enter');
  await page.keyboard.type('$x^2$ and $a -> b$ and $(c)$ with `p->next` and `a << b` but a -> b (c)');
  await expect
    .poll(() => readFileSync(file('Typing.md'), 'utf8'))
    .toBe('Start\n\n$x^2$ and $a -> b$ and $(c)$ with `p->next` and `a << b` but a → b ©\n');
});

it("the empty line's placeholder follows a change of language at once", async () => {
  const { page, context } = app.browser;
  await openNote(page, 'Blank.md');
  const placeholder = () => editor(page).locator('p').first().getAttribute('data-placeholder');
  await expect.poll(placeholder).toBe('Write, or press / for blocks…');
  const settings = await context.newPage();
  try {
    await settings.goto(new URL('/?window=settings', app.host.url).toString());
    await settings.locator('[data-window="settings"]').waitFor();
    await settings.getByRole('radio', { name: '简体中文' }).click();
    await expect.poll(placeholder).toBe('开始书写，或按 / 插入块…');
    await shot(page, 'placeholder-zh-light');
    await settings.getByRole('radio', { name: 'English' }).click();
    await expect.poll(placeholder).toBe('Write, or press / for blocks…');
  } finally {
    await settings.close();
  }
});
