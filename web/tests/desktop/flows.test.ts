// The main flows in the real window, on the engine users get: a first start
// with the getting-started notes, the window-wide shortcuts, typing and its
// save, the "/" menu, links, the palette and the search panel, the settings
// window and an export. English; the light theme, and the dark one where
// Ctrl+Shift+D switches to it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { mainShown, startDesktop, treeRow, until, type Desktop } from './desktop';
import { Keys } from './webdriver';

let d: Desktop;
const pane = '[data-pane][data-current="true"]';
const editor = `${pane} .ProseMirror`;

beforeAll(async () => {
  d = await startDesktop();
  await mainShown(d);
});
afterAll(async () => {
  if (!d) return;
  if (expect.getState().currentTestName === undefined && process.env.VASKEL_DESKTOP_LOG) console.log(d.log());
  await d.stop();
});

const ctrl = (key: string) => d.wd.chord(Keys.control, key);
const ctrlShift = (key: string) => d.wd.chord(Keys.control, Keys.shift, key);
const paletteOpen = () => d.has('[data-testid="palette-input"]');
const shownNote = () => d.js<string | null>(`return document.querySelector(arguments[0])?.getAttribute('data-note-key') ?? null`, pane);

async function openFromTree(rel: string): Promise<void> {
  const parts = rel.split('/');
  for (let i = 1; i < parts.length; i++) {
    const folder = treeRow(parts.slice(0, i).join('/'));
    await until(`the folder ${folder}`, () => d.has(folder));
    if ((await d.js(`return document.querySelector(arguments[0]).getAttribute('aria-expanded')`, folder)) !== 'true')
      await d.wd.click(await d.wd.find(folder));
  }
  await until(`the row of ${rel}`, () => d.has(treeRow(rel)));
  await d.wd.click(await d.wd.find(treeRow(rel)));
  await until(`${rel} shown`, async () => (await shownNote()) === `vault:${rel}`);
  await until(`${rel}'s text`, () => d.has(`${editor} p, ${editor} h1`));
}

// The caret at the end of the note's last paragraph, by a real click.
async function caretAtEnd(): Promise<void> {
  const paragraphs = await d.wd.findAll(`${editor} > p`);
  await d.wd.click(paragraphs[paragraphs.length - 1]);
  await d.js(`const s = getSelection(); s.selectAllChildren(document.querySelector(arguments[0])); s.collapseToEnd(); return 1`, `${editor} > p:last-of-type`);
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
  // The last repeats have reached the page.
  await d.js('return new Promise((r) => setTimeout(r, 300))');
  expect(closedWhileHeld).toEqual([]);
  expect(await paletteOpen()).toBe(true);
  expect(d.xwin('press', 'Vaskel', 'ctrl+k')).toBe(0);
  await until('the palette closed', async () => !(await paletteOpen()), 5_000);
});
