// The interface language: on a first run on a Chinese system the window
// turns Chinese and the setting is stored; later starts keep the stored
// language; a choice in the settings window relabels the main window at
// once, without a reload.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  distDir,
  launchBrowser,
  openMain,
  readConfig,
  shot,
  startDevhost,
  type Browser,
  type DevHost,
} from './support';

let host: DevHost;
let browser: Browser;
const notes = {
  'Reading list.md': '# Reading list\n\n- [ ] The Dispossessed\n',
  'Trips/Kyoto.md': 'Temples and tea.\n',
};

beforeAll(async () => {
  host = await startDevhost({ web: distDir, vault: notes });
  browser = await launchBrowser({ locale: 'zh-TW' });
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

const dailyRow = () => browser.page.locator('[data-testid="sidebar"] nav [data-label]').first().textContent();

it('a first run on a zh-TW system with the back end saying "en" turns Chinese and stores "zh-CN"', async () => {
  const { page } = browser;
  // The back end's setting, as the vault's activation wrote it.
  expect(readConfig(host).language).toBe('en');
  await openMain(page, host);
  await expect.poll(dailyRow).toBe('新建日记');
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
  await expect.poll(() => readConfig(host).language).toBe('zh-CN');
  await shot(page, 'main-zh-light');
  await page.keyboard.press('Control+Shift+d');
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
  await shot(page, 'main-zh-dark');
  await page.keyboard.press('Control+Shift+d');
});

it('stays Chinese after a restart of the program', async () => {
  await browser.close();
  await host.stop({ keepHome: true });
  host = await startDevhost({ web: distDir, vault: notes, home: host.home });
  browser = await launchBrowser({ locale: 'zh-TW', profile: browser.profile });
  await openMain(browser.page, host);
  await expect.poll(dailyRow).toBe('新建日记');
  expect(readConfig(host).language).toBe('zh-CN');
});

it('a later start follows the stored setting, not the system', async () => {
  const { page } = browser;
  const config = readConfig(host);
  writeFileSync(join(host.configDir, 'config.json'), JSON.stringify({ ...config, language: 'en' }, null, 2));
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(dailyRow).toBe('New daily note');
});

it('a language chosen in the settings window relabels the main window without a reload', async () => {
  const { page, context } = browser;
  await page.evaluate(() => ((window as unknown as { kept: string }).kept = 'this page'));
  const settings = await context.newPage();
  await settings.goto(new URL('/?window=settings', host.url).toString());
  await settings.locator('[data-window="settings"]').waitFor();
  await settings.getByRole('radio', { name: '简体中文' }).click();
  await expect.poll(dailyRow).toBe('新建日记');
  await expect.poll(() => settings.getByRole('radio', { name: 'English' }).count()).toBe(1);
  await shot(settings, 'settings-zh');
  await settings.getByRole('radio', { name: 'English' }).click();
  await expect.poll(dailyRow).toBe('New daily note');
  expect(await page.evaluate(() => (window as unknown as { kept?: string }).kept)).toBe('this page');
  await expect.poll(() => readConfig(host).language).toBe('en');
  await settings.close();
});

it('shows the welcome screen in Chinese', async () => {
  const bare = await startDevhost({ web: distDir, config: { language: 'zh-CN' } });
  try {
    const { page } = browser;
    await page.goto(bare.url);
    await expect
      .poll(() => page.getByTestId('welcome-tagline').textContent())
      .toBe('纯 Markdown 笔记。属于你，存在你的磁盘上。');
    await shot(page, 'welcome-zh-light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    await shot(page, 'welcome-zh-dark');
    await page.emulateMedia({ colorScheme: 'light' });
  } finally {
    await bare.stop();
  }
});
