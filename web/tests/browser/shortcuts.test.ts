// The keyboard shortcuts through the real page: the settings window lists
// the main window's table of actions, and a sample of its keys, pressed as
// the settings window writes them, does in the main window what the row
// says.
import { expect, it } from 'vitest';
import { capText } from '../../src/features/settings/ShortcutsSection';
import { MAIN_ACTIONS, type ActionId } from '../../src/features/shortcuts/actions';
import { en } from '../../src/texts/en';
import { currentPane, holdFrames, letFramesGo, mainWindow, openRichNote, richEditor } from './support';

const app = mainWindow({
  vault: { 'Letters.md': '# Letters\n\nFirst line.\n\nSecond line.\n', 'Plans.md': 'Soon.\n' },
  width: 1200,
  height: 780,
});

// A row's keys as the settings window shows them outside macOS.
const shownKeys = (caps: readonly string[]) => caps.map((c) => capText(c, false)).join('+');

// The same keys as Playwright presses them: the first of "= / −" or "1–4".
const chordOf = (caps: readonly string[]) =>
  caps
    .map((c) => capText(c, false))
    .map((c) => ({ Ctrl: 'Control', '↑': 'ArrowUp', '↓': 'ArrowDown' })[c] ?? c.split(/ \/ |–/)[0])
    .join('+');

it("lists the main window's actions in the settings window, in their order, with their keys", async () => {
  const settings = await app.browser.context.newPage();
  await settings.goto(new URL('/?window=settings', app.host.url).toString());
  await settings.locator('[data-section-link="shortcuts"]').click();
  const page = settings.locator('.settings-page[data-section="shortcuts"]');
  await page.waitFor();
  const rows = await page
    .locator('[data-setting-row]')
    .evaluateAll((els) => els.map((r) => [r.getAttribute('data-label'), r.querySelector('[aria-label]')?.ariaLabel]));
  expect(rows).toEqual(MAIN_ACTIONS.map((a) => [en[a.label], shownKeys(a.keys)]));
  await settings.close();
});

const count = (css: string) => app.page.locator(css).count();
const paragraphs = () => richEditor(app.page).locator('p').allTextContents();
const zoomLevel = () =>
  app.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--note-zoom').trim());
const isDark = () => app.page.evaluate(() => document.documentElement.classList.contains('dark'));

// What the sampled rows' keys do, each left as it was found. Letters.md is
// open with the caret in its second paragraph.
const checks: Partial<Record<ActionId, (press: () => Promise<void>) => Promise<void>>> = {
  palette: async (press) => {
    await press();
    await expect.poll(() => count('[data-testid="command-palette"][data-aside="false"]')).toBe(1);
    await press();
    await expect.poll(() => count('[data-testid="command-palette"]')).toBe(0);
  },
  find: async (press) => {
    await press();
    await expect.poll(() => count('[data-testid="find-bar"]')).toBe(1);
    await app.page.keyboard.press('Escape');
    await expect.poll(() => count('[data-testid="find-bar"]')).toBe(0);
  },
  search: async (press) => {
    await press();
    await expect.poll(() => count('[data-testid="search-panel"]')).toBe(1);
    await expect
      .poll(() => app.page.evaluate(() => !!document.activeElement?.closest('[data-search-panel]')))
      .toBe(true);
    await press();
    await expect.poll(() => count('[data-testid="search-panel"]')).toBe(0);
  },
  split: async (press) => {
    await press();
    await expect.poll(() => count('[data-testid="command-palette"][data-aside="true"]')).toBe(1);
    await app.page.keyboard.press('Escape');
    await expect.poll(() => count('[data-testid="command-palette"]')).toBe(0);
  },
  moveUp: async (press) => {
    await press();
    await expect.poll(paragraphs).toEqual(['Second line.', 'First line.']);
  },
  moveDown: async (press) => {
    await press();
    await expect.poll(paragraphs).toEqual(['First line.', 'Second line.']);
  },
  sidebar: async (press) => {
    const width = () => app.page.locator('aside').evaluate((el) => Math.round(el.getBoundingClientRect().width));
    await press();
    await expect.poll(width).toBe(0);
    await press();
    await expect.poll(width).toBe(240);
  },
  focus: async (press) => {
    const mode = () => app.page.getByTestId('app-shell').getAttribute('data-focus-mode');
    await press();
    await expect.poll(mode).toBe('on');
    await press();
    await expect.poll(mode).toBe('off');
  },
  zoom: async (press) => {
    await press();
    await expect.poll(zoomLevel).toBe('1.1');
  },
  zoomReset: async (press) => {
    await press();
    await expect.poll(zoomLevel).toBe('1');
  },
  theme: async (press) => {
    const dark = await isDark();
    await press();
    await expect.poll(isDark).toBe(!dark);
    await press();
    await expect.poll(isDark).toBe(dark);
  },
  closeTab: async (press) => {
    await press();
    await app.page.getByTestId('start-panel').waitFor();
  },
};

const sample = MAIN_ACTIONS.filter((a) => checks[a.id]).map((a) => [en[a.label], chordOf(a.keys), a.id] as const);

it.each(sample)('"%s" %s', async (_label, chord, id) => {
  const { page } = app;
  if ((await currentPane(page).count()) === 0) await openRichNote(page, 'Letters.md');
  await richEditor(page).locator('p', { hasText: 'Second line.' }).click();
  await checks[id]!(() => page.keyboard.press(chord));
});

// A frame that comes late (a busy machine) must not hand the note its caret
// back after a later key put the focus elsewhere: Escape out of find gives
// the caret to the note on the next frame; the search panel's key, pressed
// before that frame, keeps the caret in its field.
it('keeps the focus where a key put it before a late frame', async () => {
  const { page } = app;
  await openRichNote(page, 'Letters.md');
  await richEditor(page).locator('p', { hasText: 'Second line.' }).click();
  await page.keyboard.press('Control+F');
  await expect.poll(() => count('[data-testid="find-bar"]')).toBe(1);
  await holdFrames(page);
  await page.keyboard.press('Escape');
  await expect.poll(() => count('[data-testid="find-bar"]')).toBe(0);
  await page.keyboard.press('Control+Shift+K');
  const inSearch = () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') === 'search-input');
  await expect.poll(inSearch).toBe(true);
  await letFramesGo(page);
  expect(await inSearch()).toBe(true);
  await page.keyboard.press('Control+Shift+K');
  await expect.poll(() => count('[data-testid="search-panel"]')).toBe(0);
});
