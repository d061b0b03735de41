// A vault created from the welcome screen, then worked on in the note tree:
// create, rename inline, drag into a folder, trash two at once; the files
// on disk follow every step.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { center, dragTo, mainWindow, row, shot } from './support';

let vault: string;

const notes = (rel = '') => join(vault, 'notes', rel);

const app = mainWindow({
  vault: false,
  open: false,
  started: (host) => {
    vault = join(host.home, 'Notes Vault');
  },
});

describe('a vault from the welcome screen', () => {
  it('creates the vault in the folder the dialog answers and shows the getting-started notes', async () => {
    const { page } = app;
    await page.goto(app.host.url);
    await page.getByTestId('welcome-tagline').waitFor();
    await shot(page, 'welcome-en-light');
    await app.host.answerDialog(vault);
    await page.getByRole('button', { name: 'Create new vault' }).click();
    await page.getByTestId('app-shell').waitFor();
    await expect.poll(() => row(page, 'Welcome.md').count()).toBe(1);
    await expect.poll(() => row(page, 'Getting started').count()).toBe(1);
    expect(existsSync(notes('Welcome.md'))).toBe(true);
    expect(await page.getByTestId('vault-name').textContent()).toBe('Notes Vault');
    await shot(page, 'main-en-light-fresh-vault');
  });

  it('creates a note and renames it inline', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'New note', exact: true }).first().click();
    await expect.poll(() => existsSync(notes('Untitled.md'))).toBe(true);
    await expect.poll(() => row(page, 'Untitled.md').count()).toBe(1);

    await row(page, 'Untitled.md').click({ button: 'right' });
    await page.getByRole('menu').waitFor();
    await shot(page, 'tree-context-menu');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.getByTestId('rename-field');
    await expect.poll(() => field.inputValue()).toBe('Untitled');
    await field.fill('Groceries');
    await shot(page, 'tree-rename-field');
    await field.press('Enter');
    await expect.poll(() => existsSync(notes('Groceries.md'))).toBe(true);
    expect(existsSync(notes('Untitled.md'))).toBe(false);
    await expect.poll(() => row(page, 'Groceries.md').count()).toBe(1);
  });

  it('renaming to the same name or to blank leaves the file alone', async () => {
    const { page } = app;
    await row(page, 'Groceries.md').focus();
    await page.keyboard.press('F2');
    await page.getByTestId('rename-field').fill('   ');
    await page.keyboard.press('Enter');
    await row(page, 'Groceries.md').focus();
    await page.keyboard.press('F2');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByTestId('rename-field').count()).toBe(0);
    expect(existsSync(notes('Groceries.md'))).toBe(true);
  });

  it('moves a note by dragging it onto a folder and says which links it updated', async () => {
    const { page } = app;
    expect(readFileSync(notes('Welcome.md'), 'utf8')).toContain('](Playground.md)');
    const from = await center(page, row(page, 'Playground.md'));
    const to = await center(page, row(page, 'Getting started'));
    await dragTo(page, from, to, async () => {
      await page.getByTestId('drag-chip').waitFor();
      await shot(page, 'tree-drag');
    });
    await expect.poll(() => existsSync(notes('Getting started/Playground.md'))).toBe(true);
    expect(existsSync(notes('Playground.md'))).toBe(false);
    await expect.poll(() => page.getByText(/^Updated links in (1 note|\d+ notes)$/).count()).toBeGreaterThan(0);
    expect(readFileSync(notes('Welcome.md'), 'utf8')).toContain('](Getting%20started/Playground.md)');
    // The folder shows open at the moved note.
    await expect.poll(() => row(page, 'Getting started/Playground.md').count()).toBe(1);
  });

  it('dropping on the empty space below the rows moves a note to the top level, unless it is there', async () => {
    const { page } = app;
    const tree = (await page.getByTestId('note-tree').boundingBox())!;
    const empty = { x: tree.x + tree.width / 2, y: tree.y + tree.height - 30 };
    await dragTo(page, await center(page, row(page, 'Getting started/Playground.md')), empty);
    await expect.poll(() => existsSync(notes('Playground.md'))).toBe(true);
    await dragTo(page, await center(page, row(page, 'Playground.md')), empty);
    await page.waitForTimeout(300);
    expect(existsSync(notes('Playground.md'))).toBe(true);
    // Dropped on a note row, a note goes into that note's folder.
    await dragTo(
      page,
      await center(page, row(page, 'Playground.md')),
      await center(page, row(page, 'Getting started/Make it yours.md')),
    );
    await expect.poll(() => existsSync(notes('Getting started/Playground.md'))).toBe(true);
  });

  it('selects two notes and moves both to the Trash from the menu', async () => {
    const { page } = app;
    await row(page, 'Groceries.md').click();
    await row(page, 'Welcome.md').click({ modifiers: ['Control'] });
    await expect.poll(() => page.locator('[role="treeitem"][aria-selected="true"]').count()).toBeGreaterThanOrEqual(2);
    await row(page, 'Welcome.md').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move 2 items to Trash' }).click();
    await expect.poll(() => existsSync(notes('Welcome.md')) || existsSync(notes('Groceries.md'))).toBe(false);
    await expect.poll(() => page.getByText('Moved 2 items to the Trash').count()).toBeGreaterThan(0);
    const trash = join(app.host.home, '.local', 'share', 'Trash', 'files');
    expect(readdirSync(trash).sort()).toEqual(expect.arrayContaining(['Groceries.md', 'Welcome.md']));
    await expect.poll(() => row(page, 'Welcome.md').count()).toBe(0);
  });
});
