// A note in a folder of the vault that links to a folder outside it: the
// pane shows it read only with the reason, the rich and the source editor
// take no typing, the title renames nothing, and nothing is saved, so no
// typed text is lost on the way to a refused save.
import { readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';
import { en } from '../../src/texts/en';
import { zhCN } from '../../src/texts/zh-CN';
import {
  currentPane,
  inEachLook,
  mainWindow,
  openRichNote,
  richEditor,
  row,
  shot,
  showSource,
  tempDir,
} from './support';

const THERE = '# Over there\n\nOutside words stay as they are.\n';
const outside = tempDir('vaskel-outside-');
writeFileSync(join(outside, 'There.md'), THERE);

const app = mainWindow({
  vault: { 'Inside.md': 'Inside words.\n' },
  width: 1100,
  height: 700,
  notices: true,
  started: (host) => symlinkSync(outside, join(host.vault!, 'notes', 'linked')),
});

afterAll(() => rmSync(outside, { recursive: true, force: true }));

const reason = (page: Page) => currentPane(page).getByTestId('note-read-only');
// Longer than the save delay, so a save would have gone out.
const pastSaveDelay = (page: Page) => page.waitForTimeout(1200);

it('shows a note of a folder linked outside read only, with the reason, and types nothing', async () => {
  const { page } = app;
  await openRichNote(page, 'linked/There.md');
  await expect.poll(() => currentPane(page).getAttribute('data-read-only')).toBe('true');
  expect(await reason(page).textContent()).toBe(en['editor.readOnlyLinked']);
  expect(await richEditor(page).getAttribute('contenteditable')).toBe('false');

  await richEditor(page).locator('p', { hasText: 'Outside words' }).click();
  await page.keyboard.type('typed');
  await page.keyboard.press('Enter');
  await pastSaveDelay(page);
  expect(await richEditor(page).textContent()).not.toContain('typed');
  expect(await currentPane(page).getAttribute('data-dirty')).toBe('false');

  // The title takes no new name either.
  const title = currentPane(page).getByTestId('note-title');
  expect(await title.getAttribute('readonly')).not.toBeNull();
  await title.click();
  await page.keyboard.type('Renamed');
  await page.keyboard.press('Enter');
  expect(await title.inputValue()).toBe('There');

  // Nor does the source editor.
  await showSource(page);
  const source = page.locator('[data-pane][data-current="true"] .cm-content');
  expect(await source.getAttribute('contenteditable')).toBe('false');
  await source.click();
  await page.keyboard.type('typed');
  await pastSaveDelay(page);
  expect(await source.textContent()).not.toContain('typed');
  await page.getByTestId('source-toggle').first().click();
  await currentPane(page).and(page.locator('[data-mode="rich"]')).waitFor();

  // Nothing was sent to be saved: a refused save would have said so.
  expect(readFileSync(join(outside, 'There.md'), 'utf8')).toBe(THERE);
  expect(
    (await app.page.evaluate(() => (window as unknown as { __notices: { type: string }[] }).__notices)).filter(
      (n) => n.type === 'error',
    ),
  ).toEqual([]);
});

it('leaves a note inside the vault writable beside it', async () => {
  const { page, host } = app;
  await openRichNote(page, 'Inside.md');
  expect(await currentPane(page).getAttribute('data-read-only')).toBeNull();
  expect(await reason(page).count()).toBe(0);
  await richEditor(page).locator('p', { hasText: 'Inside words.' }).click();
  await page.keyboard.press('End');
  await page.keyboard.type(' More.');
  await expect.poll(() => readFileSync(join(host.vault!, 'notes', 'Inside.md'), 'utf8')).toBe('Inside words. More.\n');
});

it('shows the reason in each theme and language', async () => {
  const { page } = app;
  await inEachLook(app, async (tag, theme) => {
    if ((await currentPane(page).getAttribute('data-note-key')) !== 'vault:linked/There.md') {
      if ((await row(page, 'linked/There.md').count()) === 0) await row(page, 'linked').click();
      await row(page, 'linked/There.md').click();
    }
    await expect.poll(() => currentPane(page).getAttribute('data-read-only')).toBe('true');
    expect(await reason(page).textContent()).toBe(
      tag === 'en' ? en['editor.readOnlyLinked'] : zhCN['editor.readOnlyLinked'],
    );
    await shot(page, `linked-read-only-${tag}-${theme}`);
  });
});
