// The library of a small vault against the real command layer: walking
// into folders and back up by the crumbs, moving a note by dropping its
// card on a folder, entering a folder by holding a card over it, and
// renaming a card in place.
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { center, mainWindow, shot } from './support';

const app = mainWindow({
  vault: {
    'Archive/Old.md': '# Old\n\nKept for later.\n',
    'Archive/Deep/Older.md': '- [x] done\n- [ ] open\n',
    'Inbox/Idea.md': '# Idea\n\nA thought with **bold** and <img src=x onerror=alert(1)> text.\n',
    'Loose.md': 'loose\n',
    'Stray.md': 'stray\n',
    'Top.md': '# Top\n\n## Agenda\n\n1. first\n2. second\n',
  },
  width: 1280,
  height: 800,
  opened: ({ page }) => page.getByRole('button', { name: 'Library' }).first().click(),
});

const view = (page: Page) => page.locator('[data-view="library"]');
const dir = (page: Page) => view(page).getAttribute('data-dir');
const card = (page: Page, rel: string) => view(page).locator(`[data-testid="library-card"][data-rel="${rel}"]`);
const crumbs = (page: Page) => view(page).getByTestId('library-crumb').allTextContents();
const exists = (rel: string) => existsSync(join(app.host.vault!, 'notes', rel));

// Presses on a card, moves it in small steps to the point and runs `hold`
// before letting go (or not: `release` false leaves the button down).
async function dragCard(page: Page, rel: string, to: { x: number; y: number }, hold?: () => Promise<void>) {
  const from = await center(page, card(page, rel));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++)
    await page.mouse.move(from.x + ((to.x - from.x) * i) / 12, from.y + ((to.y - from.y) * i) / 12);
  if (hold) await hold();
}

it('walks into folders and back up by a crumb', async () => {
  const { page } = app;
  await view(page).waitFor();
  expect(await crumbs(page)).toEqual(['My Vault']);
  await card(page, 'Archive').waitFor();
  await shot(page, 'library-small-top');
  await card(page, 'Archive').click();
  await expect.poll(() => dir(page)).toBe('Archive');
  await card(page, 'Archive/Deep').click();
  await expect.poll(() => crumbs(page)).toEqual(['My Vault', 'Archive', 'Deep']);
  expect(await view(page).locator('[aria-current="page"]').textContent()).toBe('Deep');
  await view(page).getByTestId('library-crumb').filter({ hasText: 'Archive' }).click();
  await expect.poll(() => dir(page)).toBe('Archive');
  await view(page).getByTestId('library-crumb').filter({ hasText: 'My Vault' }).click();
  await expect.poll(() => dir(page)).toBe('');
});

it('draws a note head as text, markup and all', async () => {
  const { page } = app;
  await card(page, 'Inbox').click();
  const idea = card(page, 'Inbox/Idea.md');
  await expect.poll(() => idea.textContent()).toContain('A thought with bold and  text.');
  expect(await idea.locator('img').count()).toBe(0);
  await view(page).getByTestId('library-crumb').filter({ hasText: 'My Vault' }).click();
  await expect.poll(() => dir(page)).toBe('');
});

it('moves a note dropped on a folder card, and not one dropped where it already is', async () => {
  const { page } = app;
  await dragCard(page, 'Top.md', await center(page, card(page, 'Inbox')));
  await page.mouse.up();
  await expect.poll(() => exists('Inbox/Top.md')).toBe(true);
  expect(exists('Top.md')).toBe(false);
  // A slow hand may have held it there long enough to enter Inbox.
  await view(page).getByTestId('library-crumb').first().click();
  await expect.poll(() => dir(page)).toBe('');
  await expect.poll(() => card(page, 'Top.md').count()).toBe(0);

  // Dropped on the background of its own folder: nothing moves.
  const grid = (await view(page).getByTestId('library-grid').boundingBox())!;
  await dragCard(page, 'Stray.md', { x: grid.x + grid.width - 10, y: grid.y + grid.height + 20 });
  await page.mouse.up();
  await page.waitForTimeout(300);
  expect(exists('Stray.md')).toBe(true);
});

it('enters a folder held under a dragged card for 700 ms, and drops into the folder entered', async () => {
  const { page } = app;
  const inbox = await center(page, card(page, 'Inbox'));
  await dragCard(page, 'Loose.md', inbox, async () => {
    await expect.poll(() => dir(page), { timeout: 3000 }).toBe('Inbox');
    await shot(page, 'library-small-drag-entered');
    // Under the pointer now: a note of Inbox or nothing, so the folder's background.
    await card(page, 'Inbox/Idea.md').waitFor();
    for (let i = 1; i <= 4; i++) await page.mouse.move(inbox.x + i, inbox.y + i);
  });
  await page.mouse.up();
  await expect.poll(() => exists('Inbox/Loose.md')).toBe(true);
  expect(exists('Loose.md')).toBe(false);
});

it('goes back to the starting folder when the drag is cancelled after entering one', async () => {
  const { page } = app;
  await view(page).getByTestId('library-crumb').filter({ hasText: 'My Vault' }).click();
  await expect.poll(() => dir(page)).toBe('');
  await dragCard(page, 'Stray.md', await center(page, card(page, 'Archive')), async () => {
    await expect.poll(() => dir(page), { timeout: 3000 }).not.toBe('');
    await page.keyboard.press('Escape');
  });
  await page.mouse.up();
  await expect.poll(() => dir(page)).toBe('');
  expect(exists('Stray.md')).toBe(true);
});

it('renames a card in place: Enter keeps the typed name, Escape the old one', async () => {
  const { page } = app;
  const field = view(page).getByTestId('library-rename');
  await card(page, 'Archive').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Rename' }).click();
  await expect
    .poll(() => field.evaluate((el: HTMLInputElement) => [el.value, el.selectionStart, el.selectionEnd]))
    .toEqual(['Archive', 0, 7]);
  // Nothing around the field says it is disabled (a screen reader would say so).
  expect(await field.evaluate((el) => !!el.closest('[aria-disabled="true"]'))).toBe(false);
  // Typed as a hand would: the field has the focus and its name selected.
  await page.keyboard.type('Attic');
  await page.keyboard.press('Enter');
  await expect.poll(() => exists('Attic/Deep/Older.md')).toBe(true);
  expect(exists('Archive')).toBe(false);
  expect(await dir(page)).toBe('');

  await card(page, 'Attic').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Rename' }).click();
  await field.waitFor();
  await page.keyboard.type('Loft');
  await page.keyboard.press('Escape');
  await expect.poll(() => field.count()).toBe(0);
  expect(exists('Attic')).toBe(true);
  expect(exists('Loft')).toBe(false);
});

it('goes back to the top when the folder shown is deleted', async () => {
  const { page } = app;
  await card(page, 'Inbox').click();
  await expect.poll(() => dir(page)).toBe('Inbox');
  await app.host.invoke('delete_entry', { rel: 'Inbox' });
  writeFileSync(join(app.host.vault!, 'notes', 'Fresh.md'), 'fresh\n');
  await expect.poll(() => dir(page), { timeout: 15_000 }).toBe('');
});
