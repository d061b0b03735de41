// The import, clean-up and export dialogs against the real back end: a
// folder of another app's notes imported through the dialog (the dev
// host's scripted dialog answers the folder picker), the unreferenced
// image moved to the freedesktop Trash of the test's HOME while the one a
// note shows stays, and a note exported as Markdown through its menu.
import { existsSync, linkSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { en } from '../../src/texts/en';
import { zhCN } from '../../src/texts/zh-CN';
import { mainWindow, notices, noticeWith, openRichNote, png, richEditor, row, shot, tempDir } from './support';

// Images old enough to be offered for clean-up. The store keeps a file off
// the list for its first ten minutes, by its birth time, which nothing can
// set back: the fixture's images are hard links to images the system
// installed long ago (so the temporary folder must be on the system's file
// system). A symbolic link would not do: the clean-up never offers a file
// whose real path is outside the store.
const ICONS = ['128x128', '256x256'].map((s) => `/usr/share/icons/hicolor/${s}/apps/chromium.png`);

const home = tempDir('vaskel-home-');
const elsewhere = join(home, 'Elsewhere');
const garden = join(elsewhere, 'Garden');
const field = join(elsewhere, 'Field Notes');
const exportsDir = join(home, 'exports');
const harbour = png(24, 24, () => [30, 110, 140]);

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((d) => d.isFile())
    .map((d) => join(d.parentPath, d.name).slice(dir.length + 1))
    .sort();
}

const app = mainWindow({
  home,
  vault: {
    'Gallery.md': '# Gallery\n\n![kept](.vaskel/assets/kept.png)\n',
    'Plan.md': '# Plan\n\nFirst line.\n',
  },
  width: 1200,
  height: 780,
  notices: true,
  prepare: () => {
    for (const icon of ICONS) {
      if (Date.now() - statSync(icon).birthtimeMs < 11 * 60_000)
        throw new Error(`${icon} is too new to stand for an old image`);
    }
    // An Obsidian vault that Obsidian lists, and one the user picks by hand:
    // its own settings folder, a wiki link, an embedded image, a link to a
    // note that is not there.
    mkdirSync(join(garden, '.obsidian'), { recursive: true });
    writeFileSync(join(garden, '.obsidian', 'app.json'), '{}');
    writeFileSync(join(garden, 'Seeds.md'), '# Seeds\n\nTomatoes in March.\n');
    mkdirSync(join(field, '.obsidian'), { recursive: true });
    mkdirSync(join(field, 'attachments'), { recursive: true });
    writeFileSync(join(field, '.obsidian', 'app.json'), '{}');
    writeFileSync(join(field, 'Welcome.md'), '# Welcome\n\nSee [[Ideas]] and [[Nowhere]].\n\n![[harbour.png]]\n');
    writeFileSync(join(field, 'Ideas.md'), '# Ideas\n\nA boat trip.\n');
    writeFileSync(join(field, 'attachments', 'harbour.png'), harbour);
    // Where the Linux build of Obsidian keeps its list of vaults.
    const obsidian = join(home, '.config', 'obsidian');
    mkdirSync(obsidian, { recursive: true });
    writeFileSync(join(obsidian, 'obsidian.json'), JSON.stringify({ vaults: { a1: { path: garden, ts: 1 } } }));
    mkdirSync(exportsDir, { recursive: true });
  },
  started: (host) => {
    const assets = join(host.vault!, '.vaskel', 'assets');
    mkdirSync(assets, { recursive: true });
    linkSync(ICONS[0], join(assets, 'kept.png'));
    linkSync(ICONS[1], join(assets, 'stray.png'));
  },
});

const importDialog = (page: Page) => page.getByTestId('import-dialog');
const assetsDialog = (page: Page) => page.getByTestId('assets-dialog');

// Runs the palette's command `id` found by typing its label.
async function paletteCommand(page: Page, id: 'import' | 'cleanup-assets', label: string) {
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill(label);
  await page.locator(`[data-testid="palette-row"][data-row-id="${id}"]`, { hasText: label }).click();
}

async function noteAction(page: Page, label: string) {
  await page.getByTestId('note-actions').click();
  await page.getByRole('menuitem', { name: label }).click();
}

it('imports a folder picked by hand: its notes linked to each other, its image in the store, the unresolved link told', async () => {
  const { page } = app;
  const before = filesUnder(field);
  await paletteCommand(page, 'import', 'Import from another app…');
  await importDialog(page).waitFor();
  // The library Obsidian lists is offered; the one to pick is not.
  const source = page.getByTestId('import-source');
  await expect.poll(() => source.allInnerTexts()).toEqual([`Garden\nObsidian · 1 notes\n${garden}\nImport`]);
  expect(await source.locator('[title]').getAttribute('title')).toBe(garden);

  await app.host.answerDialog(field);
  await page.getByTestId('import-folder').click();
  await expect
    .poll(
      () =>
        noticeWith(
          page,
          'success',
          'Imported 2 notes into “Field Notes”',
          '1 links point to notes that were not imported and are left as written.',
        ),
      { timeout: 20_000 },
    )
    .toBe(true);
  await expect.poll(() => importDialog(page).count()).toBe(0);
  await row(page, 'Field Notes').waitFor();
  const notice = page.locator('[data-sonner-toast]', { hasText: 'Field Notes' });
  await expect.poll(() => notice.evaluate((el) => getComputedStyle(el).opacity)).toBe('1');
  await shot(page, 'import-done');

  const imported = join(app.host.vault!, 'notes', 'Field Notes');
  expect(filesUnder(imported)).toEqual(['Ideas.md', 'Welcome.md']);
  const welcome = readFileSync(join(imported, 'Welcome.md'), 'utf8');
  expect(welcome).toContain('[Ideas](Field%20Notes/Ideas.md)');
  expect(welcome).toContain('[[Nowhere]]');
  expect(welcome).toContain('(.vaskel/assets/harbour.png)');
  expect(readFileSync(join(app.host.vault!, '.vaskel', 'assets', 'harbour.png'))).toEqual(harbour);
  // The source is only read.
  expect(filesUnder(field)).toEqual(before);

  // "Show" on the notice opens the library at the new folder.
  await notice.getByRole('button', { name: 'Show' }).click();
  await expect.poll(() => page.locator('[data-view="library"]').getAttribute('data-dir')).toBe('Field Notes');
});

it('opens on the settings window’s request, closes on Escape when idle, and imports a listed library without a description', async () => {
  const { page } = app;
  const r = await fetch(new URL('/invoke/show_in_main?window=settings', app.host.url), {
    method: 'POST',
    body: JSON.stringify({ what: 'import' }),
  });
  expect(await r.json()).toEqual({ ok: true, value: null });
  await importDialog(page).waitFor();
  await page.keyboard.press('Escape');
  await expect.poll(() => importDialog(page).count()).toBe(0);

  await paletteCommand(page, 'import', 'Import from another app…');
  const seen = (await notices(page)).length;
  await page.getByTestId('import-run').click();
  await expect
    .poll(async () => (await notices(page)).slice(seen), { timeout: 20_000 })
    .toEqual([{ type: 'success', text: 'Imported 1 notes into “Garden”Show' }]);
  expect(existsSync(join(app.host.vault!, 'notes', 'Garden', 'Seeds.md'))).toBe(true);
});

it('shows both dialogs in both languages and both themes', async () => {
  const { page } = app;
  const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
  for (const [language, table] of [
    ['en', en],
    ['zh-CN', zhCN],
  ] as const) {
    await app.host.invoke('set_language', { language });
    await page.reload();
    await page.getByTestId('app-shell').waitFor({ state: 'visible', timeout: 20_000 });
    for (const theme of ['light', 'dark']) {
      if ((await dark()) !== (theme === 'dark')) await page.keyboard.press('Control+Shift+D');
      await expect.poll(dark).toBe(theme === 'dark');

      await paletteCommand(page, 'import', table['palette.import']);
      await importDialog(page).getByTestId('import-source').waitFor();
      expect(await importDialog(page).locator('h2').innerText()).toBe(table['import.title']);
      await shot(page, `import-dialog-${language}-${theme}`);
      await page.keyboard.press('Escape');

      await paletteCommand(page, 'cleanup-assets', table['assets.cleanup']);
      await assetsDialog(page).getByTestId('asset-row').waitFor();
      expect(await assetsDialog(page).locator('h2').innerText()).toBe(table['assets.title']);
      await shot(page, `assets-dialog-${language}-${theme}`);
      await assetsDialog(page).getByTestId('assets-cleanup').click();
      expect(await assetsDialog(page).getByTestId('assets-cleanup').innerText()).toBe(table['assets.confirm']);
      await shot(page, `assets-dialog-confirm-${language}-${theme}`);
      await page.keyboard.press('Escape');
      await expect.poll(() => assetsDialog(page).count()).toBe(0);
    }
  }
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(dark).toBe(false);
  await app.host.invoke('set_language', { language: 'en' });
  await page.reload();
  await page.getByTestId('app-shell').waitFor({ state: 'visible', timeout: 20_000 });
});

it('moves the unreferenced image to the Trash after the second click and keeps the one a note shows', async () => {
  const { page } = app;
  const assets = join(app.host.vault!, '.vaskel', 'assets');
  await paletteCommand(page, 'cleanup-assets', 'Clean up images');
  const rows = assetsDialog(page).getByTestId('asset-row');
  // The images just imported are too young to be offered.
  const size = statSync(ICONS[1]).size;
  await expect.poll(() => rows.allInnerTexts()).toEqual([`stray.png\n${(size / 1024).toFixed(1)} KB`]);
  expect(await assetsDialog(page).getByTestId('assets-summary').innerText()).toBe(`1 · ${(size / 1024).toFixed(1)} KB`);

  // A click elsewhere between the two cancels the confirmation.
  const button = assetsDialog(page).getByTestId('assets-cleanup');
  await button.click();
  await expect.poll(() => button.getAttribute('data-confirming')).toBe('true');
  await assetsDialog(page).locator('h2').click();
  await expect.poll(() => button.innerText()).toBe('Clean up images');
  await button.click();
  await button.click();
  await expect.poll(() => noticeWith(page, '', 'Moved 1 images to the Trash'), { timeout: 20_000 }).toBe(true);
  await shot(page, 'assets-dialog-cleaned');
  expect(await assetsDialog(page).getByTestId('assets-empty').innerText()).toBe(
    'Nothing to clean up — every asset is referenced by a note.',
  );

  expect(readdirSync(assets).sort()).toEqual(['harbour.png', 'kept.png']);
  // The freedesktop Trash of the test's HOME holds the file, with where it came from.
  const trash = join(home, '.local', 'share', 'Trash');
  expect(statSync(join(trash, 'files', 'stray.png')).ino).toBe(statSync(ICONS[1]).ino);
  expect(readFileSync(join(trash, 'info', 'stray.png.trashinfo'), 'utf8')).toContain(
    `Path=${encodeURI(join(assets, 'stray.png'))}`,
  );
  expect(existsSync(ICONS[1])).toBe(true);
  await page.keyboard.press('Escape');
});

it('exports the note as Markdown through its menu, unsaved typing included; a cancelled save dialog shows nothing', async () => {
  const { page } = app;
  await openRichNote(page, 'Plan.md');
  await richEditor(page).locator('p', { hasText: 'First line.' }).click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Typed just now.');
  const target = join(exportsDir, 'Plan.md');
  await app.host.answerDialog(target);
  await noteAction(page, 'Export as Markdown');
  await expect
    .poll(() => noticeWith(page, '', 'Note exported', target, 'Show in Finder'), { timeout: 20_000 })
    .toBe(true);
  expect(readFileSync(target, 'utf8')).toBe('# Plan\n\nFirst line. Typed just now.\n');

  const seen = (await notices(page)).length;
  await app.host.answerDialog(null);
  const answered = page.waitForResponse((r) => r.url().includes('/invoke/export_note'));
  await noteAction(page, 'Export as Markdown');
  expect(await (await answered).json()).toEqual({ ok: true, value: null });
  expect(readdirSync(exportsDir)).toEqual(['Plan.md']);
  // A notice would show within the frames after the answer.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  expect((await notices(page)).slice(seen)).toEqual([]);
});
