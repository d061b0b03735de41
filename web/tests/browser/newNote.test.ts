// Ctrl+N against the real back end: the keys typed right after it name the
// new note, however slowly the note is made and loaded, and none of them
// reach the note that was open before.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, Route } from 'playwright-core';
import { beforeEach, expect, it } from 'vitest';
import { caretAtEnd, currentPane, inEachLook, mainWindow, openRichNote, richEditor, shot } from './support';

const ALPHA = '# Alpha\n\nBody text.\n';
let saved: string[] = [];

const app = mainWindow({
  vault: { 'Alpha.md': ALPHA, 'Beta.md': '# Beta\n\nOther text.\n' },
  width: 1280,
  height: 800,
  beforeOpen: (page) => {
    page.on('request', (r) => {
      if (new URL(r.url()).pathname === '/invoke/save_note') saved.push(JSON.parse(r.postData() ?? '{}').rel);
    });
  },
});

beforeEach(() => {
  saved = [];
});

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const title = (page: Page) => page.locator('[data-pane][data-current="true"] [data-testid="note-title"]');

// Holds every answer of `command` until `release` is called.
async function holdAnswers(page: Page, command: string) {
  const held: Route[] = [];
  let open = false;
  const mine = (url: URL) => url.pathname === `/invoke/${command}`;
  await page.route(mine, (route) => (open ? route.continue() : void held.push(route)));
  return {
    count: () => held.length,
    async release() {
      open = true;
      for (const r of held.splice(0)) await r.continue();
      await page.unroute(mine);
    },
  };
}

it('the keys typed at once after Ctrl+N name the new note; the note open before is left as it was', async () => {
  const { page } = app;
  await openRichNote(page, 'Alpha.md');
  await caretAtEnd(page, 'Body text.');
  await page.keyboard.press('Control+n');
  await page.keyboard.type('Spec');
  await page.keyboard.press('Enter');
  await expect.poll(() => existsSync(file('Spec.md'))).toBe(true);
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe('vault:Spec.md');
  expect(readFileSync(file('Spec.md'), 'utf8')).toBe('');
  expect(existsSync(file('Untitled.md'))).toBe(false);
  expect(readFileSync(file('Alpha.md'), 'utf8')).toBe(ALPHA);
  expect(saved).not.toContain('Alpha.md');
  await expect.poll(() => title(page).inputValue()).toBe('Spec');
});

it('on a slow back end the keys wait for the title, and the empty body never takes them while the title has the focus', async () => {
  const { page } = app;
  await openRichNote(page, 'Beta.md');
  await caretAtEnd(page, 'Other text.');
  const create = await holdAnswers(page, 'create_note');
  const read = await holdAnswers(page, 'read_note');
  await page.keyboard.press('Control+n');
  await page.keyboard.type('Slow');
  // The note is made while its read is still held: the title has the
  // focus, the keys typed so far in it.
  await expect.poll(create.count).toBe(1);
  await create.release();
  await expect.poll(() => title(page).inputValue()).toBe('Slow');
  await page.keyboard.type(' ti');
  // The body arrives, empty; the title keeps the focus.
  await read.release();
  await richEditor(page).waitFor();
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  await page.keyboard.type('tle');
  await shot(page, 'new-note-title-typing');
  await page.keyboard.press('Enter');
  await expect.poll(() => existsSync(file('Slow title.md'))).toBe(true);
  expect(readFileSync(file('Slow title.md'), 'utf8')).toBe('');
  expect(readFileSync(file('Beta.md'), 'utf8')).toBe('# Beta\n\nOther text.\n');
  expect(saved).not.toContain('Beta.md');
});

it('a new note opened with nothing typed has its title selected, ready to be typed over', async () => {
  const { page } = app;
  await openRichNote(page, 'Alpha.md');
  await page.keyboard.press('Control+n');
  await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('note-title');
  await richEditor(page).waitFor();
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('note-title');
  await inEachLook(app, async (tag, theme) => {
    await page.keyboard.press('Control+n');
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid')))
      .toBe('note-title');
    await richEditor(page).waitFor();
    await shot(page, `new-note-${tag}-${theme}`);
  });
});
