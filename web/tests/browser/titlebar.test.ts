// The window's top strips as the title bar: a press there asks the shell to
// move the window, a double click to toggle maximize, and the strips leave
// the room for the window buttons the desktop shell tells the page about.
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { center, mainWindow, row, shot } from './support';

const calls: string[] = [];

const app = mainWindow({
  vault: { 'Letters.md': 'Dear you,\n' },
  width: 1200,
  height: 780,
  // What the page asks of the shell, as it goes to the dev host.
  beforeOpen: (page) => {
    page.on('request', (r) => {
      const m = decodeURIComponent(new URL(r.url()).pathname).match(/^\/invoke\/shell:window\.(.+)$/);
      if (m) calls.push(m[1]);
    });
  },
});

const strip = (page: Page) => page.locator('[data-testid="sidebar"] > [data-drag-region]');
const tabBar = (page: Page) => page.locator('main > [data-drag-region]');
const height = (page: Page) => strip(page).evaluate((el) => Math.round(el.getBoundingClientRect().height));
const leftPadding = (page: Page) => tabBar(page).evaluate((el) => getComputedStyle(el).paddingLeft);

// The style sheet the desktop shell gives the view of a window with buttons.
const buttonRoom = ':root { --window-buttons-width: 104px; --window-buttons-height: 40px; }';

it('moves the window from a press on the top strip and toggles maximize on a double click', async () => {
  const { page } = app;
  const at = await center(page, strip(page));
  calls.length = 0;
  await page.mouse.click(at.x, at.y);
  await expect.poll(() => [...calls]).toEqual(['start_dragging']);

  // The second press of a double click starts no move; the double click
  // toggles once.
  calls.length = 0;
  await page.mouse.dblclick(at.x, at.y);
  await expect.poll(() => [...calls]).toEqual(['start_dragging', 'internal_toggle_maximize']);

  // The tab bar is a strip too; its tabs keep their own clicks.
  calls.length = 0;
  const bar = await tabBar(page).boundingBox();
  await page.mouse.dblclick(bar!.x + bar!.width - 20, bar!.y + 10);
  await expect.poll(() => [...calls]).toEqual(['start_dragging', 'internal_toggle_maximize']);
  await row(page, 'Letters.md').click();
  const tab = page.getByRole('tab').first();
  await tab.waitFor();
  calls.length = 0;
  await tab.click();
  // The tab's menu is drawn elsewhere in the page; its edge between the
  // items is no title bar.
  await tab.click({ button: 'right' });
  const menu = page.getByRole('menu');
  const edge = (await menu.boundingBox())!;
  await page.mouse.click(edge.x + 2, edge.y + 2);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+w');
  expect(calls).toEqual([]);
  // The strip's empty end beside the tabs still moves the window.
  await page.mouse.click(bar!.x + bar!.width - 20, bar!.y + 10);
  await expect.poll(() => [...calls]).toEqual(['start_dragging']);
});

it('keeps its small strips in a browser and leaves the buttons their room under the desktop shell', async () => {
  const { page } = app;
  expect(await height(page)).toBe(12);
  await page.addStyleTag({ content: buttonRoom });
  await expect.poll(() => height(page)).toBe(40);
  await shot(page, 'titlebar-room-sidebar');
  // With the sidebar hidden the buttons sit over the tab bar's start.
  expect(await leftPadding(page)).toBe('10px');
  await page.keyboard.press('Control+\\');
  await expect.poll(() => leftPadding(page)).toBe('104px');
  await shot(page, 'titlebar-room-tabs');
  await page.keyboard.press('Control+\\');
  await expect.poll(() => leftPadding(page)).toBe('10px');
});

it('gives the settings window the same room', async () => {
  const page = await app.browser.context.newPage();
  await page.goto(new URL('/?window=settings', app.host.url).toString());
  const settingsStrip = page.locator('[data-window="settings"] > [data-drag-region]');
  await settingsStrip.waitFor();
  const h = () => settingsStrip.evaluate((el) => Math.round(el.getBoundingClientRect().height));
  expect(await h()).toBe(12);
  await page.addStyleTag({ content: buttonRoom });
  await expect.poll(h).toBe(40);
  await page.close();
});
