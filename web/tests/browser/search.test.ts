// The command palette and the search panel against the real back end, on a
// small vault: opening notes from quick search, full search with its
// summary, opening a line (the block flashes), kept searches across a
// reload, the palette's side mode.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { currentPane, mainWindow, richEditor, row, shot } from './support';

const app = mainWindow({
  vault: {
    'Harbour walk.md': '# Harbour walk\n\nStart at the lighthouse.\n\nThen the pier, past the fish market.\n',
    'Trips/Packing list.md': '---\ntags: [travel]\n---\n- tent\n- lantern for the lighthouse\n- stove\n',
    'Trips/Budget.md': '# Budget\n\nFerry tickets 40\n\nThe lighthouse tour 12\n',
    'Recipes.md': 'Soup with leeks.\n',
  },
  width: 1280,
  height: 800,
});

const palette = () => app.page.getByTestId('command-palette');
const paletteRows = () => app.page.getByTestId('palette-row');

it('Ctrl+K, a title word and Enter open the note', async () => {
  const { page } = app;
  await page.keyboard.press('Control+k');
  await palette().waitFor();
  await page.getByTestId('palette-input').fill('budget');
  await expect.poll(() => paletteRows().first().getAttribute('data-row-id')).toBe('note:Trips/Budget.md');
  // After the notes, the full search of the text and the matching commands.
  const ids = await paletteRows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row-id')));
  expect(ids[1]).toBe('search-all');
  await shot(page, 'palette-query');
  await page.keyboard.press('Enter');
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe('vault:Trips/Budget.md');
  await expect.poll(() => palette().count()).toBe(0);
  await expect.poll(() => row(page, 'Trips/Budget.md').getAttribute('aria-selected')).toBe('true');
});

it('lists the commands that match the text, and all of them before the recent notes without text', async () => {
  const { page } = app;
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('focus');
  await expect
    .poll(() => paletteRows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row-id'))))
    .toEqual(['search-all', 'toggle-focus-mode', 'toggle-paragraph-focus']);
  await page.getByTestId('palette-input').fill('');
  await expect.poll(() => paletteRows().first().getAttribute('data-row-id')).toBe('new-note');
  const all = await paletteRows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row-id') ?? ''));
  const firstRecent = all.findIndex((id) => id.startsWith('recent:'));
  expect(all[firstRecent - 1]).toBe('settings');
  expect(all[firstRecent]).toBe('recent:Trips/Budget.md');
  await page.keyboard.press('Escape');
  await expect.poll(() => palette().count()).toBe(0);
});

it('Ctrl+Shift+K and a word list lines note by note; a line opens its note and flashes the block', async () => {
  const { page } = app;
  await page.keyboard.press('Control+Shift+k');
  const input = page.getByTestId('search-input');
  await expect
    .poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid')))
    .toBe('search-input');
  await input.fill('lighthouse');
  await expect.poll(() => page.getByTestId('search-summary').textContent()).toBe('3 lines in 3 notes');
  await shot(page, 'search-panel');
  const budgetLine = page.locator('[data-hit-line]', { hasText: 'tour 12' });
  await budgetLine.click();
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe('vault:Trips/Budget.md');
  const flashed = richEditor(page).locator('p.reveal-flash');
  await expect.poll(() => flashed.textContent()).toBe('The lighthouse tour 12');
});

it('offers the filters of a "$" word and a tag alone lists its notes', async () => {
  const { page } = app;
  const input = page.getByTestId('search-input');
  await input.fill('$up');
  await expect
    .poll(() => page.getByTestId('search-filters').locator('code').allTextContents())
    .toEqual(['$updated:7d', '$updated:today', '$updated:>30d']);
  await page.getByTestId('search-filters').getByText('$updated:today').click();
  await expect.poll(() => input.inputValue()).toBe('$updated:today ');
  await expect
    .poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid')))
    .toBe('search-input');
  await input.fill('');
  await page.getByTestId('search-tag').selectOption('travel');
  await expect.poll(() => page.getByTestId('search-summary').textContent()).toBe('1 notes');
  await page.getByTestId('search-tag').selectOption('');
});

it('keeps a search across a reload, and applies it from the list', async () => {
  const { page } = app;
  const input = page.getByTestId('search-input');
  await input.fill('fish');
  await expect.poll(() => page.getByTestId('search-summary').textContent()).toBe('1 lines in 1 notes');
  await page.getByRole('button', { name: 'Keep this search' }).click();
  await expect
    .poll(() => page.getByRole('button', { name: 'Stop keeping this search' }).getAttribute('aria-pressed'))
    .toBe('true');
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await page.keyboard.press('Control+Shift+k');
  await page.getByTestId('kept-searches').waitFor();
  expect(await page.locator('[data-kept]').allTextContents()).toEqual(['fish']);
  await shot(page, 'search-kept');
  await page.locator('[data-kept="fish"]').click();
  await expect.poll(() => input.inputValue()).toBe('fish');
  await expect.poll(() => page.getByTestId('search-summary').textContent()).toBe('1 lines in 1 notes');
  // Escape clears the text, then closes the panel.
  await input.focus();
  await page.keyboard.press('Escape');
  await expect.poll(() => input.inputValue()).toBe('');
  await page.keyboard.press('Escape');
  await expect.poll(() => page.getByTestId('search-panel').count()).toBe(0);
});

it('side mode lists notes only and opens the chosen one beside the current note', async () => {
  const { page } = app;
  await row(page, 'Recipes.md').click();
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe('vault:Recipes.md');
  await page.keyboard.press('Control+Shift+\\');
  await expect.poll(() => palette().getAttribute('data-aside')).toBe('true');
  await page.getByTestId('palette-input').fill('zzqx');
  await expect.poll(() => page.getByTestId('palette-empty').textContent()).toBe('Nothing found for “zzqx”');
  await page.getByTestId('palette-input').fill('harbour');
  await expect
    .poll(() => paletteRows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row-id'))))
    .toEqual(['note:Harbour walk.md']);
  await page.keyboard.press('Enter');
  await expect
    .poll(() =>
      page
        .locator('[data-pane] [data-testid="note-pane"]:visible')
        .evaluateAll((els) => els.map((e) => e.getAttribute('data-note-key'))),
    )
    .toEqual(['vault:Recipes.md', 'vault:Harbour walk.md']);
  await shot(page, 'palette-side');
});

it('a line near the end of a long note, which opens in pieces, opens there with its block flashed', async () => {
  const { page } = app;
  const lines = Array.from({ length: 20000 }, (_, i) => `Entry ${i} of the harbour log, with some words.`);
  writeFileSync(
    join(app.host.vault!, 'notes', 'Harbour log.md'),
    `${lines.join('\n\n')}\n\nA cormorant on the last buoy.\n`,
  );
  await page.keyboard.press('Control+Shift+k');
  const input = page.getByTestId('search-input');
  await input.fill('cormorant');
  await expect
    .poll(() => page.getByTestId('search-summary').textContent(), { timeout: 15_000 })
    .toBe('1 lines in 1 notes');
  await page.locator('[data-hit-line]', { hasText: 'last buoy' }).click();
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe('vault:Harbour log.md');
  const flashed = richEditor(page).locator('p.reveal-flash');
  await expect.poll(() => flashed.textContent()).toBe('A cormorant on the last buoy.');
  // Scrolled to, in the window of 800 pixels.
  const box = (await flashed.boundingBox())!;
  expect(box.y).toBeGreaterThan(0);
  expect(box.y + box.height).toBeLessThan(800);
});
