// The look of the main window: ⌘⇧D between light and dark, a palette from
// the theme switch, note zoom by steps.
import { expect, it } from 'vitest';
import { inEachLook, mainWindow, openMain, readConfig, row, shot } from './support';

const app = mainWindow({
  vault: {
    'Garden.md': '# Garden\n\nTomatoes by the south wall. Basil between them.\n\n## To do\n\n- [ ] Order seeds\n',
    'Recipes/Dal.md': 'Lentils, cumin, lemon.\n',
    'Recipes/Bread.md': 'Flour, water, salt, time.\n',
  },
  open: false,
});

const isDark = () => app.page.evaluate(() => document.documentElement.classList.contains('dark'));
const palette = () => app.page.evaluate(() => document.documentElement.getAttribute('data-palette'));

it('switches between light and dark with Ctrl+Shift+D and stores the theme', async () => {
  const { page } = app;
  await openMain(page, app.host);
  await row(page, 'Garden.md').click();
  await shot(page, 'main-en-light');
  expect(await isDark()).toBe(false);
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(isDark).toBe(true);
  await expect.poll(() => readConfig(app.host).theme).toBe('dark');
  await shot(page, 'main-en-dark');
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(isDark).toBe(false);
  await expect.poll(() => readConfig(app.host).theme).toBe('light');
});

it('dark with the basalt palette sets the palette on the page', async () => {
  const { page } = app;
  await page.getByTestId('theme-switch').click();
  await page.getByRole('radio', { name: 'Dark' }).click();
  await expect.poll(isDark).toBe(true);
  await page.locator('[data-palette-choice="basalt"]').click();
  await expect.poll(palette).toBe('basalt');
  await expect.poll(() => readConfig(app.host).darkPalette).toBe('basalt');
  await shot(page, 'theme-popover-basalt');
  await page.keyboard.press('Escape');
  // Back to light: no palette attribute with the light default.
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(palette).toBe(null);
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(palette).toBe('basalt');
  await page.getByTestId('theme-switch').click();
  await page.getByRole('radio', { name: 'Light' }).click();
  // The popover stays open and now offers the light palettes.
  await page.locator('[data-palette-choice="paper-textured"]').click();
  await expect.poll(palette).toBe('paper-textured');
  await page.keyboard.press('Escape');
  await shot(page, 'main-en-paper-textured');
  await page.getByTestId('theme-switch').click();
  await page.locator('[data-palette-choice="default"]').click();
  await page.keyboard.press('Escape');
});

it('five zoom-ins reach 160 % and stay there', async () => {
  const { page } = app;
  for (let i = 0; i < 5; i++) await page.keyboard.press('Control+=');
  await expect.poll(() => page.getByText('Text size 160%').count()).toBe(1);
  expect(
    await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--note-zoom').trim()),
  ).toBe('1.6');
  expect(await page.evaluate(() => localStorage.getItem('vaskel:noteZoom'))).toBe('1.6');
  // One replaceable notification, not five.
  expect(await page.getByText(/^Text size \d+%$/).count()).toBe(1);
  await page.keyboard.press('Control+0');
  await expect.poll(() => page.getByText('Text size 100%').count()).toBe(1);
});

it("at 160 % the title's field is as high as its text", async () => {
  const { page } = app;
  for (let i = 0; i < 5; i++) await page.keyboard.press('Control+=');
  await expect.poll(() => page.evaluate(() => localStorage.getItem('vaskel:noteZoom'))).toBe('1.6');
  const title = page.locator('[data-pane][data-current="true"] [data-testid="note-title"]');
  const fits = () =>
    title.evaluate((el) => ({
      font: parseFloat(getComputedStyle(el).fontSize),
      clipped: el.scrollHeight > el.clientHeight,
    }));
  await expect.poll(fits).toEqual({ font: 45.6, clipped: false });
  expect((await title.boundingBox())!.height).toBeGreaterThanOrEqual(45.6);
  await inEachLook(app, async (tag, theme) => {
    await expect.poll(async () => (await fits()).clipped).toBe(false);
    await shot(page, `title-zoom-160-${tag}-${theme}`);
  });
  await page.keyboard.press('Control+0');
  await expect.poll(() => page.evaluate(() => localStorage.getItem('vaskel:noteZoom'))).toBe('1');
});
