// Today's note: made once from the daily template, and the note that is
// already there opened, whatever the letter case of its folder.
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { distDir, launchBrowser, openMain, startDevhost, type Browser, type DevHost } from './support';

let host: DevHost | null = null;
let browser: Browser | null = null;

afterEach(async () => {
  await browser?.close();
  await host?.stop();
  browser = null;
  host = null;
});

function today(): string {
  const d = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

const shownKey = (b: Browser) =>
  b.page
    .locator('[data-pane][data-shown="true"] [data-testid="note-pane"]')
    .getAttribute('data-note-key', { timeout: 2000 })
    .catch(() => null);

it('makes one journal note from the daily template however often it is asked', async () => {
  host = await startDevhost({ web: distDir, vault: { 'Ideas.md': '# Ideas\n' } });
  const template = '## Plan\n\n- [ ] \n\n## Log\n';
  mkdirSync(join(host.vault!, '.vaskel', 'templates'), { recursive: true });
  writeFileSync(join(host.vault!, '.vaskel', 'templates', 'daily.md'), template);
  browser = await launchBrowser();
  await openMain(browser.page, host);

  const rel = `journal/${today()}.md`;
  await browser.page.keyboard.press('Control+j');
  await expect.poll(() => shownKey(browser!)).toBe(`vault:${rel}`);
  expect(readFileSync(join(host.vault!, 'notes', rel), 'utf8')).toBe(template);

  await browser.page.keyboard.press('Control+j');
  await browser.page.getByRole('button', { name: 'New daily note' }).click();
  await expect.poll(() => shownKey(browser!)).toBe(`vault:${rel}`);
  expect(readdirSync(join(host.vault!, 'notes', 'journal'))).toEqual([`${today()}.md`]);
  expect(readFileSync(join(host.vault!, 'notes', rel), 'utf8')).toBe(template);
});

it('opens the note that is on disk under Journal/ instead of making a second one', async () => {
  const rel = `Journal/${today()}.md`;
  host = await startDevhost({ web: distDir, vault: { [rel]: '# Already here\n' } });
  browser = await launchBrowser();
  await openMain(browser.page, host);
  await browser.page.keyboard.press('Control+j');
  await expect.poll(() => shownKey(browser!)).toBe(`vault:${rel}`);
  expect(existsSync(join(host.vault!, 'notes', 'journal'))).toBe(false);
  expect(readdirSync(join(host.vault!, 'notes', 'Journal'))).toEqual([`${today()}.md`]);
  expect(readFileSync(join(host.vault!, 'notes', rel), 'utf8')).toBe('# Already here\n');
});
