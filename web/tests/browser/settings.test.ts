// The settings window against the real back end: its search finds a
// preference by its words in both languages, a change reaches the main
// window at once, the backup rows write real archives, the upload check
// runs the user's command, the pages the About section opens; and a
// picture of every section in both languages and both looks.
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  caretAtEnd,
  currentPane,
  distDir,
  launchBrowser,
  openMain,
  openRichNote,
  readConfig,
  shot,
  startDevhost,
  tempDir,
  toastTexts,
  type Browser,
  type DevHost,
} from './support';

let host: DevHost;
let browser: Browser;
let settings: Page;
// Commands and shell calls the settings page made, by name.
const sent: { name: string; body: Record<string, unknown> }[] = [];

beforeAll(async () => {
  const home = tempDir('vaskel-home-');
  // A Dropbox folder is offered as a backup place.
  mkdirSync(join(home, 'Dropbox'));
  host = await startDevhost({
    web: distDir,
    vault: { 'First.md': '# First\n\nA paragraph to write in.\n\nAnother one.\n' },
    home,
  });
  browser = await launchBrowser({ width: 920, height: 660 });
  settings = browser.page;
  settings.on('request', (r) => {
    const m = new URL(r.url()).pathname.match(/^\/invoke\/(.+)$/);
    if (m) sent.push({ name: decodeURIComponent(m[1]), body: JSON.parse(r.postData() ?? '{}') });
  });
  await settings.goto(new URL('/?window=settings', host.url).toString());
  await settings.locator('[data-window="settings"]').waitFor();
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

const section = (id: string) => settings.locator(`[data-section-link="${id}"]`).click();
const search = (text: string) => settings.getByTestId('settings-search').fill(text);
const rowOf = (label: string) => settings.locator(`[data-setting-row][data-label="${label}"]`);
const button = (name: string) => settings.getByRole('button', { name, exact: true });

// The page's animations ended, so a picture shows what stays.
const settled = (page: Page) =>
  page.evaluate(() => Promise.allSettled(document.getAnimations().map((a) => a.finished)));

// What a search leaves on screen: each shown page with its shown groups
// and their rows, and whether the empty line shows.
function shown() {
  return settings.evaluate(() => {
    const visible = (el: Element) => getComputedStyle(el).display !== 'none';
    const pages = [...document.querySelectorAll('.settings-page')].filter(visible).map((p) => ({
      page: p.querySelector('h2')?.textContent,
      groups: [...p.querySelectorAll('.settings-group')].filter(visible).map((g) => ({
        group: g.querySelector('h3')?.textContent,
        rows: [...g.querySelectorAll('[data-setting-row]')].map((r) => r.getAttribute('data-label') ?? '(drawn)'),
      })),
    }));
    const empty = document.querySelector('.settings-empty');
    return { pages, empty: empty ? visible(empty) : false };
  });
}

describe('the search', () => {
  it.each([
    ['dropbox', [{ page: 'Vault', groups: [{ group: 'Backup', rows: ['Backup folder', 'Found on this computer'] }] }]],
    ['语言', [{ page: 'General', groups: [{ group: 'Language', rows: ['Interface language'] }] }]],
    ['REDRAWS', [{ page: 'Editor', groups: [{ group: 'Writing', rows: ['Animated cursor'] }] }]],
    ['caret', [{ page: 'Editor', groups: [{ group: 'Writing', rows: ['Animated cursor'] }] }]],
    ['token', [{ page: 'Agents (MCP)', groups: [{ group: 'Advanced', rows: ['Access token', 'Command line tool'] }] }]],
    ['zzqx', []],
  ])('%s', async (query, pages) => {
    await search(query);
    await expect.poll(shown).toEqual({ pages, empty: pages.length === 0 });
    if (query === 'dropbox') await shot(settings, 'settings-search-en');
    if (query === 'zzqx') {
      expect(await settings.getByText('No matching settings').isVisible()).toBe(true);
      await shot(settings, 'settings-search-none-en');
    }
  });

  it('finds the same settings by their words in Chinese, and by the English ones', async () => {
    await section('general');
    expect(await settings.getByTestId('settings-search').inputValue()).toBe('');
    await settings.getByRole('radio', { name: '简体中文' }).click();
    await expect.poll(() => settings.getByTestId('settings-search').getAttribute('placeholder')).toBe('搜索设置…');
    await search('备份');
    await expect
      .poll(async () => (await shown()).pages.map((p) => [p.page, p.groups.map((g) => g.group)]))
      .toEqual([['笔记库', ['备份']]]);
    await search('language');
    await expect
      .poll(async () => (await shown()).pages.map((p) => [p.page, p.groups.map((g) => g.group)]))
      .toEqual([['通用', ['语言']]]);
    await search('光标');
    await expect
      .poll(async () => (await shown()).pages.flatMap((p) => p.groups.flatMap((g) => g.rows)))
      .toEqual(['动画光标']);
    await search('没有这个词');
    await expect.poll(shown).toEqual({ pages: [], empty: true });
    await shot(settings, 'settings-search-none-zh');
    await search('');
    await settings.getByRole('radio', { name: 'English' }).click();
    await expect
      .poll(() => settings.getByTestId('settings-search').getAttribute('placeholder'))
      .toBe('Search settings…');
  });
});

describe('with the main window beside it', () => {
  let main: Page;
  beforeAll(async () => {
    main = await browser.context.newPage();
    await main.setViewportSize({ width: 1100, height: 700 });
    // This web view holds a language (the settings window stored it) but no
    // version yet, so a main window would open with this version's notes:
    // seen already, as in any web view whose main window opened before.
    await settings.evaluate(() => localStorage.setItem('vaskel:lastSeenVersion', '0.17.0'));
    await openMain(main, host);
    // The page in front draws frames, which clicks wait for.
    await settings.bringToFront();
  });
  afterAll(async () => {
    await main.close();
    await settings.bringToFront();
  });

  it('hands a theme, the language, the typography and paragraph focus to the main window at once', async () => {
    await openRichNote(main, 'First.md');
    const dark = () => main.evaluate(() => document.documentElement.classList.contains('dark'));
    await section('appearance');
    await settings.getByRole('radio', { name: 'Dark', exact: true }).click();
    await expect.poll(dark).toBe(true);
    await settings.getByRole('radio', { name: 'Light', exact: true }).click();
    await expect.poll(dark).toBe(false);
    await expect.poll(() => readConfig(host).theme).toBe('light');

    const palette = () => main.evaluate(() => document.documentElement.getAttribute('data-palette'));
    const light = settings.getByRole('radiogroup', { name: 'Light theme' });
    await light.getByRole('radio', { name: 'Paper', exact: true }).click();
    await expect.poll(palette).toBe('paper');
    await light.getByRole('radio', { name: 'Paper', exact: true }).press('ArrowRight');
    await expect.poll(palette).toBe('paper-textured');
    await expect.poll(() => readConfig(host).lightPalette).toBe('paper-textured');
    await light.getByRole('radio', { name: 'Default' }).click();
    await expect.poll(palette).toBe(null);

    await settings.getByRole('radiogroup', { name: 'Text size' }).getByRole('radio', { name: '18' }).click();
    await settings.getByRole('radiogroup', { name: 'Line width' }).getByRole('radio', { name: 'Narrow' }).click();
    const noteVars = () =>
      main.evaluate(() =>
        ['--note-size', '--note-width', '--note-leading'].map((v) =>
          document.documentElement.style.getPropertyValue(v),
        ),
      );
    await expect.poll(noteVars).toEqual(['18px', '760px', '1.8']);
    await expect
      .poll(() => readConfig(host).typography)
      .toEqual({ fontSize: 'larger', lineWidth: 'narrow', lineHeight: 'normal' });

    await section('editor');
    const focus = settings.getByRole('switch', { name: 'Paragraph focus' });
    await focus.click();
    await expect.poll(() => currentPane(main).getAttribute('data-paragraph-focus')).toBe('');
    await expect.poll(() => readConfig(host).paragraphFocus).toBe(true);
    // And back: the main window's own toggle reaches the switch here.
    await main.keyboard.press('Control+Shift+P');
    await expect.poll(() => focus.getAttribute('aria-checked')).toBe('false');
    await expect.poll(() => currentPane(main).getAttribute('data-paragraph-focus')).toBe(null);

    await section('general');
    await settings.getByRole('radio', { name: '简体中文' }).click();
    await expect.poll(() => main.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
    await expect.poll(() => main.getByTestId('word-count').textContent()).toMatch(/字$/);
    await settings.getByRole('radio', { name: 'English' }).click();
    await expect.poll(() => main.getByTestId('word-count').textContent()).toMatch(/words$/);
    await expect.poll(() => readConfig(host).language).toBe('en');

    await section('appearance');
    await settings.getByRole('radiogroup', { name: 'Text size' }).getByRole('radio', { name: '15' }).click();
    await settings.getByRole('radiogroup', { name: 'Line width' }).getByRole('radio', { name: 'Wide' }).click();
    await expect.poll(noteVars).toEqual(['15px', '1200px', '1.8']);
  });

  it('switches the main window to a vault chosen here, and back', async () => {
    const other = join(tempDir('vaskel-other-'), 'Travel Notes');
    mkdirSync(join(other, 'notes'), { recursive: true });
    mkdirSync(join(other, '.vaskel'));
    writeFileSync(join(other, 'notes', 'Kyoto.md'), '# Kyoto\n');
    await section('vault');
    await host.answerDialog(other);
    await button('Change').click();
    await expect.poll(() => main.getByTestId('vault-name').textContent()).toBe('Travel Notes');
    await expect.poll(() => rowOf('Travel Notes').textContent()).toContain(other);
    await host.answerDialog(host.vault);
    await button('Change').click();
    await expect.poll(() => main.getByTestId('vault-name').textContent()).toBe('My Vault');
    await expect.poll(() => rowOf('My Vault').count()).toBe(1);
  });

  it('saves text typed just before a vault switch into its own vault, never into the other', async () => {
    const other = join(tempDir('vaskel-other-'), 'Second Vault');
    mkdirSync(join(other, 'notes'), { recursive: true });
    mkdirSync(join(other, '.vaskel'));
    const theirs = '# First\n\nThe second vault has a First note of its own.\n';
    writeFileSync(join(other, 'notes', 'First.md'), theirs);
    const mine = join(host.vault!, 'notes', 'First.md');
    // The main window's save is held on its way until the switch is done.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let sentSaves = 0;
    const isSave = (url: URL) => url.pathname === '/invoke/save_note';
    await main.route(isSave, async (route) => {
      sentSaves++;
      await held;
      await route.continue();
    });
    await main.bringToFront();
    await openRichNote(main, 'First.md');
    await caretAtEnd(main, 'A paragraph to write in.');
    await main.keyboard.type(' Typed before the switch.');
    await expect.poll(() => sentSaves).toBe(1);

    await settings.bringToFront();
    await section('vault');
    await host.answerDialog(other);
    await button('Change').click();
    await expect.poll(() => main.getByTestId('vault-name').textContent()).toBe('Second Vault');
    release();
    await expect.poll(() => main.getByTestId('vault-name').textContent()).toBe('Second Vault');
    await new Promise((r) => setTimeout(r, 1500));
    expect(readFileSync(join(other, 'notes', 'First.md'), 'utf8')).toBe(theirs);
    expect(readFileSync(mine, 'utf8')).not.toContain('Typed before the switch.');

    await host.answerDialog(host.vault);
    await button('Change').click();
    await expect.poll(() => main.getByTestId('vault-name').textContent()).toBe('My Vault');
    await expect
      .poll(() => readFileSync(mine, 'utf8'))
      .toBe('# First\n\nA paragraph to write in. Typed before the switch.\n\nAnother one.\n');
    expect(readFileSync(join(other, 'notes', 'First.md'), 'utf8')).toBe(theirs);
    await main.unrouteAll({ behavior: 'wait' });
  });

  it('asks the main window for the import and what-is-new dialogs', async () => {
    await section('vault');
    await button('Import…').click();
    await expect.poll(() => sent.some((s) => s.name === 'show_in_main' && s.body.what === 'import')).toBe(true);
    await section('about');
    await button('Show').click();
    await expect.poll(() => sent.some((s) => s.name === 'show_in_main' && s.body.what === 'whatsNew')).toBe(true);
  });
});

describe('backups', () => {
  const zips = (dir: string) => (existsSync(dir) ? readdirSync(dir).filter((f) => f.endsWith('.zip')) : []);
  const status = () => settings.getByTestId('backup-status');
  const answered = (name: string) => settings.waitForResponse((r) => new URL(r.url()).pathname === `/invoke/${name}`);

  it('choose a folder, back up at once and again on request; a cancelled picker changes nothing', async () => {
    await section('vault');
    await expect.poll(() => rowOf('Backup folder').textContent()).toContain('No backup folder yet');
    await host.answerDialog(null);
    const cancelled = answered('choose_backup_folder');
    await button('Choose…').click();
    await cancelled;
    expect(await rowOf('Backup folder').textContent()).toContain('No backup folder yet');
    expect(await rowOf('Automatic backup').count()).toBe(0);
    expect(sent.filter((s) => s.name === 'run_backup_now')).toHaveLength(0);

    const folder = join(tempDir('vaskel-backups-'), 'Backups');
    await host.answerDialog(folder);
    await button('Choose…').click();
    await expect.poll(() => rowOf('Backup folder').textContent()).toContain(folder);
    await expect.poll(() => zips(folder).length).toBe(1);
    await expect.poll(() => status().textContent()).toMatch(/^Last backup .+ · \d+\sKB$/);
    await shot(settings, 'settings-backup-en');

    // Archives are named to the minute: a second run in the same minute
    // writes its archive anew.
    const lastAt = async () => (await host.invoke<{ last: { atMs: number } }>('get_backup')).last.atMs;
    const before = await lastAt();
    await button('Back up now').click();
    await expect.poll(lastAt).toBeGreaterThan(before);
    await expect.poll(() => button('Back up now').isEnabled()).toBe(true);
    expect(zips(folder).length).toBeGreaterThanOrEqual(1);

    await button('Show in folder').click();
    await expect.poll(() => sent.some((s) => s.name === 'reveal_backup_folder')).toBe(true);
  });

  it('use a folder found on this computer, turn backups off, and follow a backup made elsewhere', async () => {
    const dropbox = join(host.home, 'Dropbox', 'Vaskel Backups');
    await button('Use Dropbox').click();
    await expect.poll(() => rowOf('Backup folder').textContent()).toContain(dropbox);
    await expect.poll(() => zips(dropbox).length).toBe(1);
    // The folder in use is no longer offered.
    await expect.poll(() => rowOf('Found on this computer').count()).toBe(0);

    await button('Turn off').click();
    await expect.poll(() => rowOf('Backup folder').textContent()).toContain('No backup folder yet');
    expect(await rowOf('Automatic backup').count()).toBe(0);
    expect(await rowOf('Found on this computer').count()).toBe(1);

    // Set and run by someone else: the announced backup brings the rows up to date.
    rmSync(dropbox, { recursive: true, force: true });
    await host.invoke('set_backup_folder', { folder: dropbox });
    await host.invoke('run_backup_now');
    await expect.poll(() => rowOf('Backup folder').textContent()).toContain(dropbox);
    await expect.poll(() => status().textContent()).toMatch(/^Last backup /);
    expect(zips(dropbox).length).toBe(1);
  });

  it('say so when a backup fails, in the danger colour', async () => {
    const dropbox = join(host.home, 'Dropbox', 'Vaskel Backups');
    // A file where the folder was: no archive can be written there.
    rmSync(dropbox, { recursive: true, force: true });
    writeFileSync(dropbox, 'not a folder');
    await button('Back up now').click();
    await expect.poll(() => toastTexts(settings)).toContainEqual(expect.stringMatching(/^Backup failed.+/));
    await expect.poll(() => status().textContent()).toMatch(/^Last backup failed: .+/);
    expect(await status().evaluate((el) => el.classList.contains('text-danger'))).toBe(true);
    await shot(settings, 'settings-backup-failed-en');
    rmSync(dropbox, { force: true });
    await button('Turn off').click();
    await expect.poll(() => rowOf('Automatic backup').count()).toBe(0);
  });
});

describe('the upload check', () => {
  const uploads = () => sent.filter((s) => s.name === 'upload_image').length;

  it('asks for a command first, then runs the one in the field with a 1 × 1 image', async () => {
    await section('editor');
    await settings.getByRole('radio', { name: 'Custom command' }).click();
    await expect.poll(() => readConfig(host).imageUpload).toEqual({ mode: 'custom', command: '' });
    await button('Verify upload').click();
    await expect.poll(() => toastTexts(settings)).toContain('Save the command first to verify it.');
    expect(uploads()).toBe(0);

    const field = settings.getByRole('textbox', { name: 'Command' });
    await field.fill('  echo https://img.example/vaskel-check.png  ');
    await field.press('Enter');
    await expect
      .poll(() => readConfig(host).imageUpload)
      .toEqual({ mode: 'custom', command: 'echo https://img.example/vaskel-check.png' });
    await button('Verify upload').click();
    await expect.poll(() => toastTexts(settings)).toContain('Upload OK: https://img.example/vaskel-check.png');
    const call = sent.find((s) => s.name === 'upload_image')!;
    expect([call.body.extension, call.body.command]).toEqual(['png', 'echo https://img.example/vaskel-check.png']);
    expect(Buffer.from(String(call.body.data), 'base64').subarray(1, 4).toString()).toBe('PNG');
    await shot(settings, 'settings-upload-en');

    await settings.getByRole('radio', { name: 'Off' }).click();
    await expect
      .poll(() => readConfig(host).imageUpload)
      .toEqual({ mode: 'local', command: 'echo https://img.example/vaskel-check.png' });
    expect(await field.count()).toBe(0);
  });
});

describe('export and about', () => {
  it('stores the PDF paper and margins, and opens the maker’s pages in the language shown', async () => {
    await section('export');
    await settings.getByRole('radio', { name: 'A4' }).click();
    await settings.getByRole('radio', { name: 'Wide' }).click();
    await expect.poll(() => readConfig(host).pdf).toEqual({ paper: 'a4', margins: 'wide' });

    await section('about');
    const opened = () => sent.filter((s) => s.name === 'shell:opener.open_url').map((s) => s.body.url);
    await rowOf('All release notes').getByRole('button').click();
    await rowOf('Website').getByRole('button').click();
    await rowOf('Questions and ideas').getByRole('button').click();
    await expect
      .poll(opened)
      .toEqual([
        'https://vaskel.app/changelog',
        'https://vaskel.app',
        'https://github.com/vaskel-app/vaskel/discussions',
      ]);
    await section('general');
    await settings.getByRole('radio', { name: '简体中文' }).click();
    await section('about');
    await rowOf('全部更新说明').getByRole('button').click();
    await expect.poll(() => opened().at(-1)).toBe('https://vaskel.app/zh/changelog');
    await section('general');
    await settings.getByRole('radio', { name: 'English' }).click();
  });
});

it('pictures every section in both languages and both looks', async () => {
  await settings.setViewportSize({ width: 920, height: 1300 });
  // Pages come in without their fade, so each picture is the page at rest.
  await settings.emulateMedia({ reducedMotion: 'reduce' });
  // Backups on, so the vault page shows all its rows.
  await host.invoke('set_backup_folder', { folder: join(tempDir('vaskel-backups-'), 'Backups') });
  await host.invoke('run_backup_now');
  await section('vault');
  await expect.poll(() => rowOf('Automatic backup').count()).toBe(1);
  const ids = ['general', 'appearance', 'editor', 'vault', 'export', 'agents', 'shortcuts', 'about'];
  for (const language of ['en', 'zh'] as const) {
    await section('general');
    await settings.getByRole('radio', { name: language === 'en' ? 'English' : '简体中文' }).click();
    for (const look of ['light', 'dark'] as const) {
      await section('appearance');
      await settings
        .getByRole('radiogroup')
        .first()
        .getByRole('radio')
        .nth(look === 'light' ? 1 : 2)
        .click();
      await expect
        .poll(() => settings.evaluate(() => document.documentElement.classList.contains('dark')))
        .toBe(look === 'dark');
      for (const id of ids) {
        await section(id);
        await settings.locator(`.settings-page[data-section="${id}"]`).waitFor();
        await settled(settings);
        await shot(settings, `settings-${id}-${language}-${look}`);
      }
    }
  }
  await section('general');
  await settings.getByRole('radio', { name: 'English' }).click();
  await settings.setViewportSize({ width: 920, height: 660 });
  await settings.emulateMedia({ reducedMotion: 'no-preference' });
});
