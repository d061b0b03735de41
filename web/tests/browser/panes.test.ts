// Split panes from the tree's "Open to the side": the 1500 px and 700 px
// limits, Back and Forward of each pane, the resize handle and its
// minimum, a window shrunk below the panes' minimum, tabs that follow a
// folder deleted or renamed, a note renamed from its title, and pictures
// of one, two and four panes in both themes and both languages.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { dragTo, holdFrames, letFramesGo, mainWindow, row, shot, showSource } from './support';

const notes: Record<string, string> = {
  'Alpha.md': '# Alpha\n\nThe first of five.\n',
  'Beta.md': '# Beta\n\nSecond, with a [link to Gamma](Gamma.md).\n',
  'Gamma.md': '# Gamma\n\nThird.\n',
  'Delta.md': '# Delta\n\nFourth.\n',
  'Epsilon.md': '# Epsilon\n\nFifth.\n',
  'Trips/Kyoto.md': 'Temples and tea.\n',
  'Trips/Lisbon.md': 'Trams and tiles.\n',
  'Old/Notes.md': 'Old notes.\n',
  'Linker.md': 'See [the target](Target.md) and [[Target]].\n',
  'Target.md': 'Target text.\n',
};

const app = mainWindow({
  vault: notes,
  width: 1500,
  height: 860,
  clipboard: true,
  // These look at the Markdown text itself.
  opened: async ({ page }) => {
    await row(page, 'Alpha.md').click();
    await showSource(page);
    for (const folder of ['Trips', 'Old']) await row(page, folder).click();
  },
});

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const shownPanes = (page: Page) =>
  page.locator('[data-pane][data-shown="true"]').evaluateAll((els) =>
    els
      .map((e) => ({ key: e.getAttribute('data-pane'), order: Number(getComputedStyle(e).order) }))
      .sort((a, b) => a.order - b.order)
      .map((e) => e.key),
  );
const currentKey = (page: Page) => page.locator('[data-pane][data-current="true"]').getAttribute('data-pane');
// In the panes' order on screen.
const paneWidths = (page: Page) =>
  page.locator('[data-pane][data-shown="true"]').evaluateAll((els) =>
    els
      .map((e) => e.getBoundingClientRect())
      .sort((a, b) => a.x - b.x)
      .map((r) => Math.round(r.width)),
  );

// Every shown pane's editor is there (the editor's module loads on first use).
async function settled(page: Page) {
  await expect
    .poll(() =>
      page
        .locator('[data-pane][data-shown="true"]')
        .evaluateAll((els) => els.every((e) => e.querySelector('.cm-line, .ProseMirror'))),
    )
    .toBe(true);
}

async function openAside(page: Page, rel: string) {
  await row(page, rel).click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Open to the side' }).click();
}

async function closeAllTabs(page: Page) {
  while ((await page.locator('[role="tab"]').count()) > 0) {
    await page.locator('[role="tab"]').first().click({ button: 'middle' });
  }
}

it('keeps four panes when five notes open to the side in a 1500 px window', async () => {
  const { page } = app;
  await row(page, 'Alpha.md').click();
  for (const rel of ['Beta.md', 'Gamma.md', 'Delta.md']) await openAside(page, rel);
  // Each opens right after the current pane, which stays the current one.
  await expect
    .poll(() => shownPanes(page))
    .toEqual(['vault:Alpha.md', 'vault:Delta.md', 'vault:Gamma.md', 'vault:Beta.md']);
  expect(await currentKey(page)).toBe('vault:Alpha.md');
  // The panes share the width equally.
  const widths = await paneWidths(page);
  expect(Math.max(...widths) - Math.min(...widths)).toBeLessThanOrEqual(2);
  await settled(page);
  await shot(page, 'panes-four-en-light');
  // A fifth from the second pane replaces the pane after it.
  await page.locator('[data-pane="vault:Delta.md"] .cm-content').click();
  await openAside(page, 'Epsilon.md');
  await expect
    .poll(() => shownPanes(page))
    .toEqual(['vault:Alpha.md', 'vault:Delta.md', 'vault:Epsilon.md', 'vault:Beta.md']);
});

it('goes Back and Forward within one pane, leaving the others', async () => {
  const { page } = app;
  await page.locator('[data-pane="vault:Alpha.md"] .cm-content').click();
  await row(page, 'Trips/Kyoto.md').click();
  const four = (first: string) => [first, 'vault:Delta.md', 'vault:Epsilon.md', 'vault:Beta.md'];
  await expect.poll(() => shownPanes(page)).toEqual(four('vault:Trips/Kyoto.md'));
  const header = page.locator('[data-pane="vault:Trips/Kyoto.md"] [data-testid="pane-header"]');
  await header.getByRole('button', { name: /^Back/ }).click();
  await expect.poll(() => shownPanes(page)).toEqual(four('vault:Alpha.md'));
  // The keys work from inside the editor too.
  await page.locator('[data-pane="vault:Alpha.md"] .cm-content').click();
  await page.keyboard.press('Control+]');
  await expect.poll(() => shownPanes(page)).toEqual(four('vault:Trips/Kyoto.md'));
  await page.keyboard.press('Control+[');
  await expect.poll(() => currentKey(page)).toBe('vault:Alpha.md');
  // The third pane has no history of its own to go back to.
  expect(
    await page
      .locator('[data-pane="vault:Epsilon.md"] [data-testid="pane-header"]')
      .getByRole('button', { name: /^Back/ })
      .isDisabled(),
  ).toBe(true);
  // ⌘4 focuses the fourth pane and its editor.
  await page.keyboard.press('Control+4');
  await expect.poll(() => currentKey(page)).toBe('vault:Beta.md');
  await expect
    .poll(() => page.evaluate(() => !!document.activeElement?.closest('[data-pane="vault:Beta.md"] .cm-editor')))
    .toBe(true);
});

// On a busy machine the pane's editor takes the focus frames late: a key
// pressed before that (the search panel's) keeps the focus it gave.
it('leaves the focus with the search panel opened before a late frame of ⌘3', async () => {
  const { page } = app;
  await page.locator('[data-pane="vault:Beta.md"] .cm-content').click();
  await holdFrames(page);
  await page.keyboard.press('Control+3');
  await page.keyboard.press('Control+Shift+K');
  const inSearch = () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') === 'search-input');
  await expect.poll(inSearch).toBe(true);
  await letFramesGo(page);
  expect(await inSearch()).toBe(true);
  await expect.poll(() => currentKey(page)).toBe('vault:Epsilon.md');
  await page.keyboard.press('Control+Shift+K');
  await expect.poll(() => page.getByTestId('search-panel').count()).toBe(0);
});

it('offers the panes in the pane options menu and swaps them', async () => {
  const { page } = app;
  await page.locator('[data-pane="vault:Delta.md"]').getByTestId('pane-options').click();
  const menu = page.getByRole('menu');
  expect(await menu.getByRole('menuitem').allTextContents()).toEqual([
    'Split this paneCtrlShift\\',
    'Swap with next pane',
    'Next paneCtrl.',
    'AlphaCtrl1',
    'DeltaCtrl2',
    'EpsilonCtrl3',
    'BetaCtrl4',
  ]);
  await settled(page);
  await shot(page, 'panes-options-menu');
  await menu.getByRole('menuitem', { name: 'Swap with next pane' }).click();
  await expect
    .poll(() => shownPanes(page))
    .toEqual(['vault:Alpha.md', 'vault:Epsilon.md', 'vault:Delta.md', 'vault:Beta.md']);
});

it('stops the resize handle at 280 px, and squeezes the panes evenly in a narrow window', async () => {
  const { page } = app;
  const handle = page.locator('[data-pane="vault:Epsilon.md"] [data-testid="pane-resize"]');
  const box = (await handle.boundingBox())!;
  const from = { x: box.x + box.width / 2, y: box.y + 300 };
  await dragTo(page, from, { x: from.x + 600, y: from.y });
  await expect.poll(async () => (await paneWidths(page))[1]).toBeLessThanOrEqual(281);
  expect((await paneWidths(page))[1]).toBeGreaterThanOrEqual(279);
  const moved = (await handle.boundingBox())!;
  const again = { x: moved.x + moved.width / 2, y: moved.y + 300 };
  await dragTo(page, again, { x: again.x - 600, y: again.y });
  await expect.poll(async () => (await paneWidths(page))[0]).toBeLessThanOrEqual(281);
  // Too narrow for four panes of 280 px: equal shares, nothing overflows.
  await page.setViewportSize({ width: 900, height: 860 });
  await expect
    .poll(async () => {
      const w = await paneWidths(page);
      return Math.max(...w) - Math.min(...w);
    })
    .toBeLessThanOrEqual(2);
  const area = page.getByTestId('pane-area');
  expect(await area.evaluate((el) => el.scrollWidth <= el.clientWidth + 1)).toBe(true);
  await settled(page);
  await shot(page, 'panes-four-squeezed');
  await page.setViewportSize({ width: 1500, height: 860 });
  await expect.poll(async () => (await paneWidths(page))[0]).toBeLessThanOrEqual(281);
});

it('holds at most two panes in a 700 px window', async () => {
  const { page } = app;
  await closeAllTabs(page);
  await page.setViewportSize({ width: 700, height: 860 });
  await page.keyboard.press('Control+\\');
  await page.keyboard.press('Control+\\');
  await row(page, 'Alpha.md').click();
  for (const rel of ['Beta.md', 'Gamma.md']) await openAside(page, rel);
  await expect.poll(() => shownPanes(page)).toEqual(['vault:Alpha.md', 'vault:Gamma.md']);
  expect(await page.locator('[data-tab="vault:Beta.md"]').count()).toBe(1);
  await page.setViewportSize({ width: 1500, height: 860 });
});

it('closes the tabs of a deleted folder and keeps those of a renamed one, unsaved text included', async () => {
  const { page } = app;
  await closeAllTabs(page);
  await row(page, 'Old/Notes.md').click();
  await row(page, 'Trips/Kyoto.md').click();
  await openAside(page, 'Trips/Lisbon.md');
  await expect.poll(() => shownPanes(page)).toEqual(['vault:Trips/Kyoto.md', 'vault:Trips/Lisbon.md']);
  // Typing, then the folder renamed before the save.
  await page.locator('[data-pane="vault:Trips/Lisbon.md"] .cm-line').first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(' And fado.');
  await row(page, 'Trips').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Rename' }).click();
  await page.getByTestId('rename-field').fill('Travel');
  await page.getByTestId('rename-field').press('Enter');
  await expect.poll(() => shownPanes(page)).toEqual(['vault:Travel/Kyoto.md', 'vault:Travel/Lisbon.md']);
  await expect
    .poll(() => (existsSync(file('Travel/Lisbon.md')) ? readFileSync(file('Travel/Lisbon.md'), 'utf8') : ''))
    .toBe('Trams and tiles. And fado.\n');
  expect(await page.locator('[data-pane="vault:Travel/Lisbon.md"] .cm-content').innerText()).toContain('And fado.');

  await row(page, 'Old').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
  await expect.poll(() => page.locator('[data-tab="vault:Old/Notes.md"]').count()).toBe(0);
  expect(await page.locator('[role="tab"]').count()).toBe(2);
});

it('renames a note from its title: the file moves, links to it follow, the open linking note too', async () => {
  const { page } = app;
  await closeAllTabs(page);
  await row(page, 'Linker.md').click();
  await openAside(page, 'Target.md');
  const title = page.locator('[data-pane="vault:Target.md"] [data-testid="note-title"]');
  await title.click();
  await title.fill('Goal');
  await title.press('Enter');
  await expect.poll(() => existsSync(file('Goal.md'))).toBe(true);
  expect(existsSync(file('Target.md'))).toBe(false);
  expect(readFileSync(file('Goal.md'), 'utf8')).toBe('Target text.\n');
  await expect.poll(() => readFileSync(file('Linker.md'), 'utf8')).toBe('See [the target](Goal.md) and [[Goal]].\n');
  await expect.poll(() => page.locator('[data-tab="vault:Goal.md"]').count()).toBe(1);
  // The linking note, in the pane beside, re-reads its rewritten file when it is focused.
  await page.locator('[data-pane="vault:Linker.md"] .cm-content').click();
  await expect.poll(() => page.locator('[data-pane="vault:Linker.md"] .cm-content').innerText()).toContain('Goal.md');
  // Typing in the renamed note saves under its new name.
  await page.locator('[data-pane="vault:Goal.md"] .cm-line').first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Reached.');
  await expect.poll(() => readFileSync(file('Goal.md'), 'utf8')).toBe('Target text. Reached.\n');
});

it('runs a note action of a pane header on that pane’s note, reached by keys with another pane current', async () => {
  const { page } = app;
  await closeAllTabs(page);
  await row(page, 'Alpha.md').click();
  await openAside(page, 'Gamma.md');
  await settled(page);
  expect(await currentKey(page)).toBe('vault:Alpha.md');
  await page.evaluate(() => navigator.clipboard.writeText(''));
  // From the keyboard no click on the pane makes it current before the action.
  await page.locator('[data-pane="vault:Gamma.md"] [data-testid="note-actions"]').focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => page.evaluate(() => document.activeElement?.textContent ?? '')).toContain('Copy Markdown');
  await page.keyboard.press('Enter');
  await expect
    .poll(() => page.evaluate(() => navigator.clipboard.readText()))
    .toBe(readFileSync(file('Gamma.md'), 'utf8'));
});

it('looks finished with one, two and four panes, light and dark, English and Chinese', async () => {
  const { page } = app;
  await closeAllTabs(page);
  await row(page, 'Alpha.md').click();
  await settled(page);
  await shot(page, 'panes-one-en-light');
  await openAside(page, 'Beta.md');
  await expect.poll(() => shownPanes(page)).toHaveLength(2);
  await settled(page);
  await shot(page, 'panes-two-en-light');
  await openAside(page, 'Gamma.md');
  await expect.poll(() => shownPanes(page)).toHaveLength(3);
  await openAside(page, 'Delta.md');
  // The fourth pane is there before the reload below reads the saved session.
  await expect.poll(() => shownPanes(page)).toHaveLength(4);
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
  await settled(page);
  await shot(page, 'panes-four-en-dark');
  // A note still being opened when the page goes counts as one that brought
  // it down, and the restored session leaves it closed: the reload waits
  // until the last pane's note is no longer listed as opening.
  const opening = join(app.host.configDir, 'opening.json');
  await expect
    .poll(() => !existsSync(opening) || (JSON.parse(readFileSync(opening, 'utf8')) as unknown[]).length === 0)
    .toBe(true);
  await app.host.invoke('set_language', { language: 'zh-CN' });
  await page.evaluate(() => localStorage.setItem('vaskel:language', 'zh-CN'));
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(() => shownPanes(page)).toHaveLength(4);
  await settled(page);
  await shot(page, 'panes-four-zh-dark');
  await page.keyboard.press('Control+Shift+D');
  await settled(page);
  await shot(page, 'panes-four-zh-light');
  await page.keyboard.press('Control+w');
  await page.keyboard.press('Control+w');
  await settled(page);
  await shot(page, 'panes-two-zh-light');
  await page.keyboard.press('Control+w');
  await settled(page);
  await shot(page, 'panes-one-zh-light');
  await page.keyboard.press('Control+Shift+D');
  await settled(page);
  await shot(page, 'panes-one-zh-dark');
});
