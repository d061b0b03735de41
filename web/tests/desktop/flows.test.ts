// The main flows in the real window, on the engine users get: a first start
// with the getting-started notes, the window-wide shortcuts, typing and its
// save, the "/" menu, links, the palette and the search panel, the settings
// window and an export. English; the light theme, and the dark one where
// Ctrl+Shift+D switches to it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import {
  byText,
  click,
  editor,
  mainShown,
  openFromTree,
  pane,
  shownNote as shownNoteOf,
  startDesktop,
  treeRow,
  until,
  visible,
  type Desktop,
} from './desktop';
import { Keys } from './webdriver';

let d: Desktop;

beforeAll(async () => {
  d = await startDesktop();
  await mainShown(d);
});
afterAll(async () => {
  if (!d) return;
  // The program's and the driver's output, when asked for.
  if (process.env.VASKEL_DESKTOP_LOG) console.log(d.log());
  await d.stop();
});

// A test that failed half way leaves no dialog over the next one.
beforeEach(async () => {
  for (let i = 0; i < 3 && (await d.has('[role="dialog"][aria-modal="true"]')); i++) {
    await d.wd.chord(Keys.escape);
    await until('the dialog closed', async () => !(await d.has('[role="dialog"][aria-modal="true"]')), 2_000).catch(
      () => {},
    );
  }
});

// What the window showed when a test failed.
afterEach(async (ctx) => {
  if (ctx.task.result?.state === 'fail')
    await d.shot(`failed-${ctx.task.name.slice(0, 40).replace(/[^A-Za-z0-9]+/g, '-')}`).catch(() => {});
});

const ctrl = (key: string) => d.wd.chord(Keys.control, key);
const ctrlShift = (key: string) => d.wd.chord(Keys.control, Keys.shift, key);
const paletteOpen = () => d.has('[data-testid="palette-input"]');
const shownNote = () => shownNoteOf(d);

// The panes on screen; every tab keeps one, hidden unless shown.
const panes = () =>
  d.js<number>(
    `return [...document.querySelectorAll('[data-pane]')].filter((p) => p.getBoundingClientRect().width > 0).length`,
  );

// The caret at the end of the note's last paragraph, by a real click.
async function caretAtEnd(): Promise<void> {
  const paragraphs = await d.wd.findAll(`${editor} > p`);
  await click(d, paragraphs[paragraphs.length - 1]);
  await d.js(
    `const s = getSelection(); s.selectAllChildren(document.querySelector(arguments[0])); s.collapseToEnd(); return 1`,
    `${editor} > p:last-of-type`,
  );
}

it('starts with the vault and its getting-started notes in the tree', async () => {
  for (const rel of ['Welcome.md', 'Playground.md', 'Getting started']) await until(rel, () => d.has(treeRow(rel)));
  expect(await d.has('[data-testid="start-panel"]')).toBe(true);
  await d.shot('start-en-light');
});

// Real key input: a held key, or a press whose release reaches the display
// late on a busy machine, is repeated by the display, and every repeat used
// to flip the palette.
it('opens the palette with Ctrl+K and closes it with the next, also when the key is held', async () => {
  await d.js(
    `window.__kReleased = false; addEventListener('keyup', (e) => { if (e.key === 'k') window.__kReleased = true; }); return 1`,
  );
  const held = d.xwinAsync('press', 'Vaskel', 'ctrl+k', '2500');
  let done = false;
  void held.then(() => (done = true));
  await until('the palette', paletteOpen, 5_000);
  // Open from the first press to the release, whatever the display repeats.
  const closedWhileHeld: number[] = [];
  while (!done) {
    if (!(await paletteOpen())) closedWhileHeld.push(Date.now());
    await new Promise((r) => setTimeout(r, 50));
  }
  expect(await held).toBe(0);
  // The release comes after the last repeat.
  await until('the release', () => d.js<boolean>('return window.__kReleased'), 5_000);
  expect(closedWhileHeld).toEqual([]);
  expect(await paletteOpen()).toBe(true);
  expect(d.xwin('press', 'Vaskel', 'ctrl+k')).toBe(0);
  await until('the palette closed', async () => !(await paletteOpen()), 5_000);
});

it('finds a note in the palette and opens it', async () => {
  await ctrl('k');
  await until('the palette', paletteOpen, 5_000);
  await until('the focus in the palette', () =>
    d.js<boolean>(`return document.activeElement?.getAttribute('data-testid') === 'palette-input'`),
  );
  await d.wd.type('Playgr');
  await until('the note in the palette', () =>
    d.js<boolean>(
      `return [...document.querySelectorAll('[data-testid="palette-row"][aria-selected="true"]')].some((r) => r.textContent.includes('Playground'))`,
    ),
  );
  await d.shot('palette-en-light');
  await d.wd.chord(Keys.enter);
  await until('Playground shown', async () => (await shownNote()) === 'vault:Playground.md');
  expect(await paletteOpen()).toBe(false);
});

it('saves what is typed to the note on disk, and makes a code block from the "/" menu', async () => {
  await until('the editor', () => d.has(`${editor} > p`));
  await caretAtEnd();
  await d.wd.type(' Typed on the desktop.');
  await until('the text on disk', () => d.disk('Playground.md')?.includes('Typed on the desktop.'));
  await d.wd.chord(Keys.enter);
  await d.wd.type('/');
  await until('the "/" menu', () => d.has('[data-testid="block-menu"]'), 5_000);
  await d.shot('block-menu-en-light');
  await d.wd.type('py');
  await until('Python chosen', () =>
    d.js<boolean>(
      `return document.querySelector('[data-testid="block-menu"] [aria-selected="true"]')?.textContent.includes('Python')`,
    ),
  );
  await d.wd.chord(Keys.enter);
  await d.wd.type('print(1)');
  await until('the code block on disk', () => d.disk('Playground.md')?.includes('```python\nprint(1)\n```'));
});

it('names a new note with what is typed right after Ctrl+N, and leaves the note before it alone', async () => {
  await until('the text saved', () => d.disk('Playground.md')?.includes('print(1)'));
  const before = d.disk('Playground.md');
  await ctrl('n');
  await d.wd.type('Shopping list');
  await d.wd.chord(Keys.enter);
  await until('the renamed note', () => existsSync(join(d.vault, 'notes', 'Shopping list.md')), 15_000);
  expect(existsSync(join(d.vault, 'notes', 'Untitled.md'))).toBe(false);
  expect(d.disk('Playground.md')).toBe(before);
  await until('the new note shown', async () => (await shownNote()) === 'vault:Shopping list.md');
});

it('follows a link by a click, and goes back and forward with Ctrl+[ and Ctrl+]', async () => {
  await openFromTree(d, 'Welcome.md');
  await click(d, await byText(d, `${editor} a`, 'Playground', true));
  await until('the linked note', async () => (await shownNote()) === 'vault:Playground.md');
  await ctrl('[');
  await until('back to the welcome note', async () => (await shownNote()) === 'vault:Welcome.md');
  await ctrl(']');
  await until('forward to the playground', async () => (await shownNote()) === 'vault:Playground.md');
});

const guide = [
  'Welcome.md',
  'Playground.md',
  'Getting started/Writing and formatting.md',
  'Getting started/Links, backlinks and the graph.md',
  'Getting started/Find your way around.md',
  'Getting started/Projects and tasks.md',
  'Getting started/Working with AI agents.md',
  'Getting started/Make it yours.md',
  'Getting started/Example project/Tasks.md',
];

// What each kind of block looks like once drawn, not only that its node is there.
const drawn: [string, string][] = [
  ['code, highlighted', `${editor} .code-block-wrap[data-language] code span[class]`],
  ['inline maths', `${editor} [data-type="inline-math"] .katex`],
  ['block maths', `${editor} [data-type="block-math"] .katex`],
  ['table', `${editor} table td`],
  ['callout', `${editor} [data-callout]`],
  ['footnote', `${editor} sup`],
];

it('opens every getting-started note from the tree and draws each kind of block', async () => {
  for (const rel of guide) {
    await openFromTree(d, rel);
    if (rel.endsWith('Writing and formatting.md')) {
      for (const [what, css] of drawn) await until(`${what} in ${rel}`, () => d.has(css), 15_000);
      await d.shot('writing-en-light');
    }
  }
});

// Real key input again, from each place the focus can be in.
it('opens and closes the palette with Ctrl+K wherever the focus is', async () => {
  await openFromTree(d, 'Getting started/Writing and formatting.md');
  const before = d.disk('Getting started/Writing and formatting.md');
  const places: [string, () => Promise<void>][] = [
    ['the note', () => caretAtEnd()],
    ['the title', () => click(d, `${pane} [data-testid="note-title"]`)],
    ['the tree', async () => d.js(`document.querySelector(arguments[0]).focus(); return 1`, treeRow('Welcome.md'))],
    ['the page', async () => d.js(`document.activeElement?.blur(); return 1`)],
  ];
  for (const [where, focus] of places) {
    await focus();
    expect(d.xwin('press', 'Vaskel', 'ctrl+k'), where).toBe(0);
    await until(`the palette from ${where}`, paletteOpen, 5_000);
    expect(d.xwin('press', 'Vaskel', 'ctrl+k'), where).toBe(0);
    await until(`the palette closed from ${where}`, async () => !(await paletteOpen()), 5_000);
  }
  // No key reached the note.
  expect(d.disk('Getting started/Writing and formatting.md')).toBe(before);
});

it('draws a diagram and a picture of the vault', async () => {
  // A PNG of 96 by 48 pixels, teal with a light band.
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwCAIAAABhdOiYAAAAZUlEQVR42u3YMQ0AIAwAwaqoTASgFQkdkICD7qSXvIIbP3IvNQUCQIAAAQIECBAgAQIECBAgQIBmAd06agIECBAgQIAAAQIkQIAAAQL0HZDjY5gBAgQIECBAgAQIECBAgAABGtUD8cKT1miFAhsAAAAASUVORK5CYII=',
    'base64',
  );
  const { mkdirSync, writeFileSync } = await import('node:fs');
  mkdirSync(join(d.vault, '.vaskel', 'assets'), { recursive: true });
  writeFileSync(join(d.vault, '.vaskel', 'assets', 'chart.png'), png);
  writeFileSync(
    join(d.vault, 'notes', 'Blocks.md'),
    '# Blocks\n\n```mermaid\ngraph LR\n  A[Start] --> B[Finish]\n```\n\n![chart](.vaskel/assets/chart.png)\n',
  );
  await openFromTree(d, 'Blocks.md');
  // The diagram is drawn as a picture of its SVG.
  await until(
    'the diagram',
    () =>
      d.js<boolean>(
        `const i = document.querySelector(arguments[0]); return !!i && i.complete && i.naturalWidth > 0 && decodeURIComponent(i.src).includes('Finish')`,
        `${editor} .mermaid-preview img`,
      ),
    30_000,
  );
  await until(
    'the picture loaded',
    () =>
      d.js<boolean>(
        `const i = document.querySelector(arguments[0]); return !!i && i.complete && i.naturalWidth === 96`,
        `${editor} img:not(.ProseMirror-separator):not(.mermaid-preview img)`,
      ),
    15_000,
  );
  await d.shot('blocks-en-light');
});

it('lays out and draws the link graph of the vault, its layout run off the page in a worker', async () => {
  await ctrl('k');
  await until('the palette', paletteOpen, 5_000);
  await click(d, '[data-testid="palette-row"][data-row-id="link-graph"]');
  await visible(d, '[data-testid="graph-canvas"]');
  const probe = () =>
    d.js<{ settled: boolean; nodes: number; pictures: number; inWorker: boolean } | null>(
      `const p = window.vaskelGraphs?.full?.(); return p ? { settled: p.settled, nodes: p.nodes.length, pictures: p.pictures ?? 0, inWorker: !!p.inWorker } : null`,
    );
  // Settled and drawn once the notes are laid out (the getting-started notes
  // link to each other); before they load there is nothing to lay out.
  const settled = await until(
    'the graph laid out',
    async () => {
      const p = await probe();
      return p?.settled && p.nodes > 3 && p.pictures > 0 ? p : null;
    },
    60_000,
  );
  // The engine ran the worker: the layout did not fall back to the page.
  expect(settled.inWorker).toBe(true);
  await d.shot('graph-en-light');
});

it("opens today's note with Ctrl+J", async () => {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  const rel = `journal/${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.md`;
  await ctrl('j');
  await until("today's note shown", async () => (await shownNote()) === `vault:${rel}`);
  await until("today's note on disk", () => d.disk(rel) !== null);
});

it('opens a note beside with Ctrl+Shift+\\, moves between panes with Ctrl+1 and Ctrl+2, and closes a tab with Ctrl+W', async () => {
  await openFromTree(d, 'Playground.md');
  await ctrlShift('\\');
  await until('the palette beside', () => d.has('[data-testid="command-palette"][data-aside="true"]'), 5_000);
  await d.wd.type('Welcome');
  await until('the note in the palette', () =>
    d.js<boolean>(
      `return !!document.querySelector('[data-testid="palette-row"][aria-selected="true"]')?.textContent.includes('Welcome')`,
    ),
  );
  await d.wd.chord(Keys.enter);
  await until('two panes', async () => (await panes()) === 2);
  await ctrl('2');
  await until('the second pane current', async () => (await shownNote()) === 'vault:Welcome.md');
  await ctrl('1');
  await until('the first pane current', async () => (await shownNote()) === 'vault:Playground.md');
  await ctrl('2');
  await until('the second pane current again', async () => (await shownNote()) === 'vault:Welcome.md');
  await d.shot('split-en-light');
  await ctrl('w');
  await until('the pane closed', async () => (await panes()) === 1);
  await until('the note left shown', async () => (await shownNote()) === 'vault:Playground.md');
});

it('hides the sidebar with Ctrl+\\, enters focus mode with Ctrl+Shift+F, zooms with Ctrl+= Ctrl+- Ctrl+0', async () => {
  const treeShown = () =>
    d.js<boolean>(
      `const a = document.querySelector('[data-testid="note-tree"]')?.closest('aside'); return !!a && a.getAttribute('aria-hidden') !== 'true' && a.getBoundingClientRect().width > 100`,
    );
  const treeHidden = () =>
    d.js<boolean>(
      `const a = document.querySelector('[data-testid="note-tree"]')?.closest('aside'); return !a || (a.getAttribute('aria-hidden') === 'true' && a.getBoundingClientRect().width < 1)`,
    );
  expect(await treeShown()).toBe(true);
  await ctrl('\\');
  await until('the sidebar hidden', treeHidden);
  await ctrl('\\');
  await until('the sidebar back', treeShown);

  const focusMode = () =>
    d.js<string>(`return document.querySelector('[data-testid="app-shell"]').getAttribute('data-focus-mode')`);
  await ctrlShift('f');
  await until('focus mode', async () => (await focusMode()) === 'on');
  await ctrlShift('f');
  await until('focus mode left', async () => (await focusMode()) === 'off');

  const zoom = () =>
    d.js<string>(`return getComputedStyle(document.documentElement).getPropertyValue('--note-zoom').trim()`);
  const start = await zoom();
  await ctrl('=');
  await until('zoomed in', async () => Number(await zoom()) > Number(start || 1));
  await ctrl('-');
  await ctrl('-');
  await until('zoomed out', async () => Number(await zoom()) < Number(start || 1));
  await ctrl('0');
  await until('zoom reset', async () => Number(await zoom()) === 1);
});

it('switches to the dark theme with Ctrl+Shift+D and shows the views there', async () => {
  const dark = () => d.js<boolean>(`return document.documentElement.classList.contains('dark')`);
  expect(await dark()).toBe(false);
  await ctrlShift('d');
  await until('the dark theme', dark);
  await openFromTree(d, 'Getting started/Writing and formatting.md');
  await d.shot('writing-en-dark');
  await ctrl('k');
  await until('the palette', paletteOpen, 5_000);
  await d.shot('palette-en-dark');
  await ctrl('k');
  await until('the palette closed', async () => !(await paletteOpen()), 5_000);
  await ctrlShift('d');
  await until('the light theme', async () => !(await dark()));
});

it('searches all notes with Ctrl+Shift+K', async () => {
  await ctrlShift('k');
  await until(
    'the search panel',
    () => d.js<boolean>(`return document.activeElement?.getAttribute('data-testid') === 'search-input'`),
    5_000,
  );
  await d.wd.type('footnote');
  await until('a hit in the guide', () =>
    d.js<boolean>(
      `return !!document.querySelector('[data-testid="search-panel"]')?.textContent.includes('Writing and formatting')`,
    ),
  );
  await d.shot('search-en-light');
  await ctrlShift('k');
  await until('the search panel closed', async () => !(await d.has('[data-testid="search-panel"]')), 5_000);
});

it('opens the settings window with Ctrl+, and its choices reach the main window', async () => {
  const main = await d.wd.windowHandle();
  await ctrl(',');
  const settings = await until(
    'the settings window',
    async () => (await d.wd.windowHandles()).find((h) => h !== main),
    30_000,
  );
  await d.wd.switchTo(settings);
  await until('the settings page', () => d.has('[data-testid="settings-search"]'), 60_000);
  await d.shot('settings-en-light');
  // The theme chosen here.
  await click(d, '[data-section-link="appearance"]');
  await click(d, await byText(d, '[role="radio"]', 'Dark', true));
  await until('the settings window dark', () =>
    d.js<boolean>(`return document.documentElement.classList.contains('dark')`),
  );
  await d.shot('settings-en-dark');
  expect(d.xwin('close', 'Settings')).toBe(0);
  await until('the settings window gone', async () => (await d.wd.windowHandles()).length === 1, 20_000);
  await d.wd.switchTo(main);
  await until('the main window dark', () =>
    d.js<boolean>(`return document.documentElement.classList.contains('dark')`),
  );
  await until(
    'the choice kept',
    () => JSON.parse(readFileSync(join(d.configDir, 'config.json'), 'utf8')).theme === 'dark',
  );
  await ctrlShift('d');
});

it('exports a note as HTML through the save dialog', async () => {
  await openFromTree(d, 'Blocks.md');
  // The header's button of the note on screen; each tab keeps one.
  await click(d, await visible(d, '[data-testid="note-actions"]'));
  await click(d, await byText(d, '[role="menuitem"]', 'Export as HTML'));
  // GTK's own dialog, out of the driver's reach: answered as a user would.
  await until('the save dialog', () => d.xwin('wait', '', '0') === 0, 30_000);
  // The dialog opens in the program's folder, the test's home. A name
  // alone, as a whole path typed there races GTK's completion of its
  // folders, which can swallow a typed character or add its own.
  const target = join(d.home, 'Blocks export.html');
  // Should the dialog show before its name field takes keys, what was typed
  // is lost: while the dialog stays, type again.
  let typed = 0;
  await until(
    'the exported file',
    () => {
      if (existsSync(target) && readFileSync(target, 'utf8').includes('</html>')) return true;
      if (Date.now() - typed > 8_000 && d.xwin('wait', '', '0') === 0) {
        expect(d.xwin('type', '', 'Blocks export.html\\n')).toBe(0);
        typed = Date.now();
      }
      return false;
    },
    60_000,
  );
  const html = readFileSync(target, 'utf8');
  expect(html.startsWith('<!doctype html>\n')).toBe(true);
  expect(html).toContain('src="data:image/png;base64,');
});
