// A damaged settings file found at start: the dev host sets it aside as the
// desktop does, and the main window says which file went where and that
// agent access was turned off.
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { inEachLook, mainWindow, readConfig, shot, tempDir } from './support';

const home = tempDir('vaskel-home-');
const configDir = join(home, 'Library', 'Application Support', 'app.vaskel');
const vault = join(home, 'My Vault');

// The user's settings with the vault turned off for agents, cut short by a
// trailing comma.
function damage(): void {
  mkdirSync(configDir, { recursive: true });
  writeFileSync(
    join(configDir, 'config.json'),
    `{"vaultPath": ${JSON.stringify(vault)}, "cliAccess": {${JSON.stringify(vault)}: "off"},}`,
  );
}

const app = mainWindow({ home, prepare: damage });

const setAsideToast = () => app.page.locator('[data-sonner-toast]').filter({ hasText: 'config.json.bad-' });
const asideNames = () => readdirSync(configDir).filter((n) => n.startsWith('config.json.bad-'));

it('tells at start which file was set aside, and agent access stays off', async () => {
  const { page } = app;
  const [aside] = asideNames();
  expect(aside).toBeDefined();
  const toast = page.locator('[data-sonner-toast]').filter({ hasText: join(configDir, aside) });
  await expect.poll(() => toast.count()).toBe(1);
  await expect.poll(() => toast.textContent()).toContain('The settings file could not be read and was set aside as');
  expect(await toast.textContent()).toContain('Agent access to your vaults was turned off.');
  expect((readConfig(app.host).cliAccess as Record<string, string>)[vault]).toBe('off');

  // Told once: a reload with nothing new set aside shows nothing.
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await page.waitForTimeout(300);
  expect(await setAsideToast().count()).toBe(0);
});

it('reads in each language and theme', async () => {
  const { page, host } = app;
  await inEachLook(app, async (tag, theme) => {
    // Damaged again and set aside when the vault is opened anew; then this
    // look is stored again.
    damage();
    await host.answerDialog(vault);
    await host.invoke('choose_vault');
    await host.invoke('set_language', { language: tag === 'en' ? 'en' : 'zh-CN' });
    await host.invoke('set_theme', { theme });
    await page.reload();
    await page.getByTestId('app-shell').waitFor();
    const toast = setAsideToast();
    await expect.poll(() => toast.count()).toBe(1);
    if (tag === 'zh') await expect.poll(() => toast.textContent()).toContain('设置文件无法读取');
    await shot(page, `settings-set-aside-${tag}-${theme}`);
    await toast.locator('[data-close-button]').click();
    await expect.poll(() => toast.count()).toBe(0);
  });
});
