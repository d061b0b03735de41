// The note tree of a vault with many notes: it renders what is in view,
// is worked with the keyboard, sorts by modified time, moves entries with
// the dialog, and pins notes.
import { existsSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { center, dragTo, mainWindow, row, shot } from './support';

const FOLDERS = ['Archive', 'Areas', 'Journal', 'Projects', 'Reading', 'Recipes', 'Research', 'Travel'];

const notes: Record<string, string> = {};
for (const f of FOLDERS)
  for (let i = 1; i <= 60; i++) notes[`${f}/${f} note ${String(i).padStart(2, '0')}.md`] = `${f} ${i}\n`;
for (let i = 1; i <= 30; i++) notes[`Loose ${String(i).padStart(2, '0')}.md`] = `loose ${i}\n`;
notes['Projects/Empty/'] = '';

const app = mainWindow({
  vault: notes,
  width: 1280,
  height: 800,
  // Loose 05 is the newest, Loose 20 the oldest.
  started: (host) => {
    const at = (n: number, t: number) =>
      utimesSync(join(host.vault!, 'notes', `Loose ${String(n).padStart(2, '0')}.md`), t, t);
    for (let i = 1; i <= 30; i++) at(i, 1_700_000_000 + i);
    at(5, 1_800_000_000);
    for (let i = 1; i <= 60; i++) {
      const t = 1_700_000_000 + i;
      utimesSync(join(host.vault!, 'notes', 'Areas', `Areas note ${String(i).padStart(2, '0')}.md`), t, t);
    }
    at(20, 1_600_000_000);
  },
});

// Scrolls the tree until the row is rendered (the tree renders only the
// rows in view).
async function reveal(rel: string) {
  const { page } = app;
  const tree = page.getByTestId('note-tree');
  const height = await tree.evaluate((el) => el.scrollHeight);
  for (let top = 0; top <= height; top += 300) {
    await tree.evaluate((el, t) => (el.scrollTop = t), top);
    if ((await row(page, rel).count()) > 0) {
      await row(page, rel).scrollIntoViewIfNeeded();
      return row(page, rel);
    }
  }
  throw new Error(`no row ${rel}`);
}

async function collapseAll() {
  const { page } = app;
  const tree = page.getByTestId('note-tree');
  await tree.evaluate((el) => (el.scrollTop = 0));
  for (;;) {
    const open = page.locator('[role="treeitem"][aria-expanded="true"]');
    if ((await open.count()) === 0) break;
    await open.first().click();
  }
}

async function openAll() {
  for (const f of [...FOLDERS].reverse()) await (await reveal(f)).click();
}

const rels = () =>
  app.page.locator('[role="treeitem"]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-rel') ?? ''));
const focusedRel = () => app.page.evaluate(() => document.activeElement?.getAttribute('data-rel') ?? null);

it('renders only the rows in view, however many folders are open', async () => {
  const { page } = app;
  await openAll();
  await expect.poll(() => row(page, 'Archive').getAttribute('aria-expanded')).toBe('true');
  await (await reveal('Areas/Areas note 03.md')).click();
  await shot(page, 'tree-many-notes');
  const shown = (await rels()).length;
  expect(shown).toBeGreaterThan(10);
  expect(shown).toBeLessThan(80);
  // Scrolled to the end, the last row is there.
  await page.getByTestId('note-tree').evaluate((el) => (el.scrollTop = el.scrollHeight));
  await expect.poll(() => row(page, 'Loose 30.md').count()).toBe(1);
  await expect.poll(async () => (await rels()).includes('Archive')).toBe(false);
  await page.getByTestId('note-tree').evaluate((el) => (el.scrollTop = 0));
  await expect.poll(() => row(page, 'Archive').count()).toBe(1);
  await collapseAll();
});

it('is worked with the arrow keys, and Shift extends the selection', async () => {
  const { page } = app;
  await row(page, 'Archive').click();
  await row(page, 'Archive').focus();
  await page.keyboard.press('ArrowDown');
  await expect.poll(focusedRel).toBe('Archive/Archive note 01.md');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  await expect
    .poll(() =>
      page
        .locator('[role="treeitem"][aria-selected="true"]')
        .evaluateAll((r) => r.map((x) => x.getAttribute('data-rel'))),
    )
    .toEqual(
      expect.arrayContaining([
        'Archive/Archive note 01.md',
        'Archive/Archive note 02.md',
        'Archive/Archive note 03.md',
      ]),
    );
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('[role="treeitem"][aria-selected="true"]:not([aria-current])').count()).toBe(0);
  // Left goes to the folder, Left again closes it, Right opens it.
  await page.keyboard.press('ArrowLeft');
  await expect.poll(focusedRel).toBe('Archive');
  await page.keyboard.press('ArrowLeft');
  await expect.poll(() => row(page, 'Archive').getAttribute('aria-expanded')).toBe('false');
  await page.keyboard.press('ArrowRight');
  await expect.poll(() => row(page, 'Archive').getAttribute('aria-expanded')).toBe('true');
  await page.keyboard.press('End');
  await expect.poll(focusedRel).toBe('Loose 30.md');
  await page.keyboard.press('Home');
  await expect.poll(focusedRel).toBe('Archive');
  // An empty folder says so.
  await collapseAll();
  await row(page, 'Projects').click();
  await row(page, 'Projects/Empty').click();
  await expect.poll(() => page.getByText('empty', { exact: true }).count()).toBe(1);
  await collapseAll();
});

it('sorts by modified time with folders first', async () => {
  const { page } = app;
  await page.getByRole('radio', { name: 'Sort by modified time' }).click();
  await expect.poll(async () => (await rels()).slice(0, 9)).toEqual([...FOLDERS, 'Loose 05.md']);
  await page.getByTestId('note-tree').evaluate((el) => (el.scrollTop = el.scrollHeight));
  await expect.poll(async () => (await rels()).at(-1)).toBe('Loose 20.md');
  await page.getByRole('radio', { name: 'Sort by name' }).click();
  await page.getByTestId('note-tree').evaluate((el) => (el.scrollTop = 0));
  await expect.poll(async () => (await rels())[8]).toBe('Loose 01.md');
  // Open folders keep folders first too.
  await row(page, 'Areas').click();
  await page.getByRole('radio', { name: 'Sort by modified time' }).click();
  await expect.poll(async () => (await rels()).slice(0, 3)).toEqual(['Archive', 'Areas', 'Areas/Areas note 60.md']);
  await page.getByRole('radio', { name: 'Sort by name' }).click();
  await collapseAll();
});

it('moves two selected notes with the "Move to…" dialog', async () => {
  const { page } = app;
  await row(page, 'Loose 01.md').click();
  await row(page, 'Loose 02.md').click({ modifiers: ['Shift'] });
  await row(page, 'Loose 02.md').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Move 2 items to…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Move 2 items to' });
  await dialog.waitFor();
  await dialog.getByPlaceholder('Find a folder').fill('trav');
  await shot(page, 'tree-move-dialog');
  await dialog.getByRole('option', { name: 'Travel' }).click();
  await expect.poll(() => existsSync(join(app.host.vault!, 'notes', 'Travel', 'Loose 01.md'))).toBe(true);
  await expect.poll(() => existsSync(join(app.host.vault!, 'notes', 'Travel', 'Loose 02.md'))).toBe(true);
  await expect.poll(() => page.getByText('Moved 2 items', { exact: true }).count()).toBe(1);
});

it('pins a note from its menu, opens it from the pinned list and unpins it', async () => {
  const { page } = app;
  await collapseAll();
  await row(page, 'Loose 04.md').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Pin note' }).click();
  const pinned = page.locator('[data-pinned="Loose 04.md"]');
  await pinned.waitFor();
  await expect.poll(() => app.host.invoke<string | null>('read_app_data', { name: 'pinned' })).toBe('["Loose 04.md"]');
  await row(page, 'Loose 06.md').click();
  await pinned.click();
  await expect
    .poll(() => page.locator('[role="tab"][aria-selected="true"]').getAttribute('data-tab'))
    .toBe('vault:Loose 04.md');
  await shot(page, 'sidebar-pinned');
  await pinned.hover();
  await pinned.getByRole('button', { name: 'Unpin note' }).click();
  await expect.poll(() => pinned.count()).toBe(0);
  await expect.poll(() => app.host.invoke<string | null>('read_app_data', { name: 'pinned' })).toBe('[]');
});

it('lists the tags and opens a note of one', async () => {
  const { page } = app;
  await app.host.invoke('write_note', { rel: 'Loose 07.md', content: 'About #cooking and #travel\n' });
  await page.getByRole('button', { name: 'Tags', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Tags' });
  await dialog.getByRole('button', { name: /cooking/ }).click();
  await dialog.getByRole('button', { name: 'Loose 07' }).click();
  await expect.poll(() => dialog.count()).toBe(0);
  await expect
    .poll(() => page.locator('[role="tab"][aria-selected="true"]').getAttribute('data-tab'))
    .toBe('vault:Loose 07.md');
});

// Rows that come into view by scrolling get their drag hooks as they come,
// not in the tree's first frames.
it('drags a note that came into view by scrolling onto a row that came with it', async () => {
  const { page } = app;
  await openAll();
  const from = await center(page, await reveal('Travel/Travel note 02.md'));
  const to = await center(page, row(page, 'Research/Research note 60.md'));
  await dragTo(page, from, to);
  await expect.poll(() => existsSync(join(app.host.vault!, 'notes', 'Research', 'Travel note 02.md'))).toBe(true);
});
