// Updates and what's new against the real back end: the dev host's updater
// asks a loopback update server of this test, downloads (with and without a
// declared length, stopped halfway so the page is seen downloading), checks
// the signature with the test's own key and installs into a copy of a
// program in a temporary folder, whose "restart" the dev host runs; the
// settings window's update row in each of its states. What's new: a first
// launch, an upgrade from 0.13.0, the palette and the settings' Show.
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  distDir,
  launchBrowser,
  openMain,
  shot,
  shotsDir,
  startDevhost,
  tempDir,
  toastTexts,
  type Browser,
  type DevHost,
} from './support';
import { Signer, tar, UpdateServer } from './updateServer';

const OLD = '#!/bin/sh\necho 0.17.0\n';
// Large enough to arrive in many pieces; "restarted" as the dev host does.
const NEW = `#!/bin/sh\n# ${'x'.repeat(200_000)}\necho "0.18.0 $1" > "$(dirname "$0")/restarted"\n`;

const signer = new Signer();
const server = new UpdateServer();
const archive = tar({ vaskel: NEW });
let app: string;
let program: string;
let host: DevHost;
let browser: Browser;
let page: Page;

const button = () => page.getByTestId('update-button');

// The status bar's right part, close up, beside the whole window's picture.
async function barShot(name: string) {
  await shot(page, name);
  const bar = await page.getByTestId('shortcut-bar').boundingBox();
  await page.screenshot({
    path: join(shotsDir, `${name}-bar.png`),
    clip: { x: bar!.x + bar!.width - 420, y: bar!.y, width: 420, height: bar!.height },
  });
}
const dialog = () => page.getByRole('dialog', { name: "What's new" });

// Until fades and the bar's growth are over (nothing here spins forever).
const settled = () =>
  expect
    .poll(() => page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length))
    .toBe(0);

// Reloads with these stored values (null removes one); the theme and the
// language are the back end's settings too, which the main window follows.
async function reloadWith(values: Record<string, string | null>, path = '/') {
  if (values['vaskel:theme']) await host.invoke('set_theme', { theme: values['vaskel:theme'] });
  if (values['vaskel:language']) await host.invoke('set_language', { language: values['vaskel:language'] });
  await page.evaluate((v) => {
    for (const [k, x] of Object.entries(v)) {
      if (x === null) localStorage.removeItem(k);
      else localStorage.setItem(k, x);
    }
  }, values);
  await page.goto(new URL(path, host.url).href);
}

async function reloadMain(values: Record<string, string | null> = {}) {
  await reloadWith(values);
  await page.getByTestId('app-shell').waitFor({ state: 'visible', timeout: 20_000 });
}

beforeAll(async () => {
  await server.start();
  app = tempDir('vaskel-app-');
  program = join(app, 'vaskel');
  writeFileSync(program, OLD);
  chmodSync(program, 0o750);
  host = await startDevhost({
    web: distDir,
    vault: true,
    args: ['--update-host', server.url, '--update-key', signer.publicKeySetting(), '--update-program', program],
  });
  browser = await launchBrowser({ width: 1280, height: 800 });
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  await server.stop();
});

it('offers the newer version, shows a download of unknown size, and refuses a bad signature', async () => {
  server.downloads.set('unsized.tar', { bytes: archive, withLength: false });
  server.offer('0.18.0', 'unsized.tar', signer.manifestSignature(Buffer.concat([archive, Buffer.from('!')])));
  await openMain(page, host);
  // The silent check at start.
  await expect.poll(() => button().getAttribute('data-status')).toBe('available');
  expect(server.queries).toContain('v=0.17.0&t=linux-x86_64');
  expect(await button().textContent()).toBe('v0.18.0');
  expect(await button().getAttribute('aria-label')).toBe('Update to 0.18.0');
  await barShot('updates-button-available-light-en');

  await button().click();
  await server.reached('unsized.tar');
  await expect.poll(() => button().getAttribute('aria-label')).toBe('Downloading…');
  expect(await button().isDisabled()).toBe(true);
  await barShot('updates-button-downloading-light-en');
  server.release('unsized.tar');

  await expect.poll(() => button().getAttribute('data-status')).toBe('available');
  await expect
    .poll(() => toastTexts(page))
    .toContainEqual(expect.stringContaining("the update's signature does not verify"));
  expect(readFileSync(program, 'utf8')).toBe(OLD);
});

// The settings window at its About section.
async function openAbout(values: Record<string, string | null> = {}) {
  await reloadWith(values, '/?window=settings');
  await page.locator('[data-section-link="about"]').click();
  await page.locator('[data-setting-row][data-label="Vaskel 0.17.0"]').waitFor();
}

it('shows the update row of the settings in each state', async () => {
  // The settings window's own store, which checks only when asked.
  const good = signer.manifestSignature(archive);
  server.downloads.set('row.tar', { bytes: archive, withLength: true });
  server.offer('0.18.0', 'row.tar', good);
  const row = page.locator('[data-setting-row][data-label="Vaskel 0.17.0"]');
  const status = page.getByTestId('update-status');
  for (const [theme, language] of [
    ['light', 'en'],
    ['dark', 'en'],
    ['light', 'zh-CN'],
    ['dark', 'zh-CN'],
  ]) {
    await openAbout({ 'vaskel:theme': theme, 'vaskel:language': language });
    expect(await status.textContent()).toBe(language === 'en' ? 'Current version · v0.17.0' : '当前版本 · v0.17.0');
    await shot(page, `updates-row-idle-${theme}-${language}`);
    await row.getByRole('button').click();
    await expect
      .poll(() => status.textContent())
      .toBe(language === 'en' ? 'Version 0.18.0 is available' : '新版本 0.18.0 可用');
    await settled();
    await shot(page, `updates-row-available-${theme}-${language}`);
  }
  await openAbout({ 'vaskel:theme': 'light', 'vaskel:language': 'en' });
  await row.getByRole('button', { name: 'Check' }).click();
  await row.getByRole('button', { name: 'Download version 0.18.0' }).click();
  await server.reached('row.tar');
  const bar = row.getByRole('progressbar', { name: 'Downloading version 0.18.0' });
  await expect.poll(async () => Number(await bar.getAttribute('aria-valuenow'))).toBeGreaterThan(0);
  expect(Number(await bar.getAttribute('aria-valuenow'))).toBeLessThan(100);
  await settled();
  await shot(page, 'updates-row-downloading-light-en');
  server.release('row.tar');
  await expect.poll(() => status.textContent()).toBe('Version 0.18.0 is ready');
  await settled();
  await shot(page, 'updates-row-ready-light-en');

  // The settings' search finds the row by its group's words, and only so.
  await page.getByTestId('settings-search').fill('upgrade');
  await expect.poll(() => row.isVisible()).toBe(true);
  await page.getByTestId('settings-search').fill('typography');
  await expect.poll(() => row.count()).toBe(0);
  await page.getByTestId('settings-search').fill('');

  // Nothing newer, then no answer.
  server.offer('0.17.0', 'row.tar', good);
  await openAbout();
  await row.getByRole('button', { name: 'Check' }).click();
  await expect.poll(() => toastTexts(page)).toContain("You're on the latest version.");
  expect(await status.textContent()).toBe('Current version · v0.17.0');
  server.status = 500;
  await row.getByRole('button', { name: 'Check' }).click();
  await expect.poll(() => status.textContent()).toBe('Unable to check for updates');
  await expect.poll(() => toastTexts(page)).toContainEqual(expect.stringContaining('HTTP 500'));
  await settled();
  await shot(page, 'updates-row-error-light-en');
  server.status = 200;
});

it('downloads with its progress, installs a good update into the copy of the program and restarts it', async () => {
  server.downloads.set('sized.tar', { bytes: archive, withLength: true });
  server.offer('0.18.0', 'sized.tar', signer.manifestSignature(archive));
  for (const [theme, language] of [
    ['dark', 'en'],
    ['light', 'zh-CN'],
    ['dark', 'zh-CN'],
    ['light', 'en'],
  ]) {
    await reloadMain({ 'vaskel:theme': theme, 'vaskel:language': language });
    await expect.poll(() => button().getAttribute('data-status')).toBe('available');
    expect(await button().getAttribute('aria-label')).toBe(language === 'en' ? 'Update to 0.18.0' : '更新到 0.18.0');
    if (theme === 'dark' || language === 'zh-CN') await barShot(`updates-button-available-${theme}-${language}`);
  }

  await button().click();
  await server.reached('sized.tar');
  await expect.poll(() => button().getAttribute('aria-label')).toMatch(/^Downloading \d+%$/);
  const percent = Number((await button().getAttribute('aria-label'))!.match(/\d+/)![0]);
  expect(percent).toBeGreaterThan(0);
  expect(percent).toBeLessThan(100);
  await barShot('updates-button-percent-light-en');
  server.release('sized.tar');
  await expect.poll(() => button().getAttribute('aria-label')).toBe('Restart to update');
  expect(readFileSync(program, 'utf8')).toBe(OLD);
  await barShot('updates-button-ready-light-en');

  await button().click();
  await expect.poll(() => existsSync(join(app, 'restarted'))).toBe(true);
  expect(readFileSync(program, 'utf8')).toBe(NEW);
  expect(readFileSync(join(app, 'restarted'), 'utf8')).toBe('0.18.0 version\n');
  expect(await button().getAttribute('aria-label')).toBe('Restarting…');
});

it('shows nothing new on a first launch, and what changed since 0.13.0 after an upgrade', async () => {
  // A web view that never ran the front end: no language, no version.
  await page.evaluate(() => localStorage.clear());
  await reloadMain();
  await expect.poll(() => page.evaluate(() => localStorage.getItem('vaskel:lastSeenVersion'))).toBe('0.17.0');
  await reloadMain();
  // The start-up has run once the version is stored again; still nothing.
  await expect.poll(() => page.evaluate(() => localStorage.getItem('vaskel:lastSeenVersion'))).toBe('0.17.0');
  expect(await dialog().count()).toBe(0);

  for (const [theme, language] of [
    ['light', 'en'],
    ['dark', 'en'],
    ['light', 'zh-CN'],
    ['dark', 'zh-CN'],
  ]) {
    await reloadMain({ 'vaskel:lastSeenVersion': '0.13.0', 'vaskel:theme': theme, 'vaskel:language': language });
    const box = page.getByRole('dialog', { name: language === 'en' ? "What's new" : '新功能' });
    await box.waitFor();
    expect(await box.locator('section').evaluateAll((s) => s.map((x) => x.getAttribute('data-version')))).toEqual([
      '0.17.0',
      '0.16.0',
      '0.15.0',
      '0.14.0',
      '0.13.1',
    ]);
    expect(await box.getByTestId('whats-new-range').textContent()).toBe('0.13.1 – 0.17.0');
    await shot(page, `updates-whats-new-${theme}-${language}`);
    if (language === 'en') {
      const first = box.locator('section').first();
      expect(await first.locator('h3 + span').textContent()).toBe('December 2, 2026');
      expect(await first.locator('code').first().textContent()).toBe('set_status');
      expect(await first.getByRole('button', { name: 'vaskel.app/docs/agents' }).count()).toBe(1);
      await box.getByRole('button', { name: 'Got it' }).click();
    } else {
      expect(await box.locator('section').first().locator('h3 + span').textContent()).toBe('2026年12月2日');
      await page.keyboard.press('Escape');
    }
    await expect.poll(() => dialog().count()).toBe(0);
  }
  // Seen: the next start shows nothing.
  await reloadMain();
  await expect.poll(() => page.evaluate(() => localStorage.getItem('vaskel:lastSeenVersion'))).toBe('0.17.0');
  expect(await page.getByRole('dialog').count()).toBe(0);
});

it("opens this version's notes from the palette and from the settings' Show", async () => {
  await reloadMain({ 'vaskel:language': 'en', 'vaskel:theme': 'light' });
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill("What's new");
  await page.locator('[data-testid="palette-row"][data-row-id="whats-new"]').click();
  await dialog().waitFor();
  expect(await dialog().locator('section').count()).toBe(1);
  expect(await dialog().getByTestId('whats-new-range').textContent()).toBe('0.17.0');
  await page.keyboard.press('Escape');
  await expect.poll(() => dialog().count()).toBe(0);

  await host.invoke('show_in_main', { what: 'whatsNew' });
  await dialog().waitFor();
  expect(
    await dialog()
      .locator('section')
      .evaluateAll((s) => s.map((x) => x.getAttribute('data-version'))),
  ).toEqual(['0.17.0']);
});
