// The note pane's save, merge and reload loop against the real back end:
// typing lands on disk byte for byte, outside edits merge or are kept in
// the history, a failed save stays unsaved and is retried, an outside
// change shows when nothing is unsaved, and closing saves first.
import { existsSync, mkdirSync, readFileSync, realpathSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeEach, expect, it } from 'vitest';
import { inEachLook, mainWindow, openMain, row, shot, showSource, tempDir } from './support';

const CRLF_NOTE = '---\r\ntitle: Letter\r\ntags:\r\n  - home\r\n---\r\nDear you,\r\n\r\nThe second paragraph.\r\n';
const PARAS = 'First paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n';

let saves: string[] = [];

const app = mainWindow({
  vault: {
    'Letter.md': CRLF_NOTE,
    'Paras.md': PARAS,
    'Same.md': 'Only line\n',
    'Gone.md': 'Keep me\n',
    'Quiet.md': 'Before\n',
    'Closing.md': 'Start\n',
    'Pane close.md': 'Start\n',
    'Links.md':
      '---\ntags:\n  - web\n---\n# Reading\n\nSee the docs later.\n\n- [ ] a task with `code`\n> and a *quote*\n',
  },
  width: 1280,
  height: 800,
  beforeOpen: countSaves,
});

beforeEach(() => {
  saves = [];
});

function countSaves(page: Page) {
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/invoke/save_note') saves.push(r.postData() ?? '');
  });
}

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const editor = (page: Page) => page.locator('[data-pane][data-current="true"] .cm-content');
const pane = (page: Page) => page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]');
const toastText = (page: Page) => page.locator('[data-sonner-toast]').allTextContents();

async function openNote(page: Page, rel: string) {
  await row(page, rel).click();
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe(`vault:${rel}`);
  // The loop through the Markdown source editor; the rich editor's own
  // tests are in richNote.test.ts.
  await showSource(page);
  await editor(page).waitFor();
}

// Puts the caret at the end of the line holding `text`.
async function caretAfter(page: Page, text: string) {
  await editor(page).locator('.cm-line', { hasText: text }).first().click();
  await page.keyboard.press('End');
}

it('saves typing 500 ms after the last key, front matter and CR LF intact, one save for two edits', async () => {
  const { page } = app;
  await openNote(page, 'Letter.md');
  await caretAfter(page, 'Dear you,');
  // The two edits 400 ms apart are made and timed in the page, so a busy
  // machine between the test and the browser cannot stretch the gap.
  const { gap, second } = await page.evaluate(async () => {
    document.execCommand('insertText', false, ' hello');
    const first = performance.now();
    await new Promise((ok) => setTimeout(ok, 400));
    document.execCommand('insertText', false, '!');
    const second = performance.now();
    return { gap: second - first, second };
  });
  expect(gap).toBeLessThan(500);
  await expect.poll(() => disk('Letter.md')).toBe(CRLF_NOTE.replace('Dear you,', 'Dear you, hello!'));
  await page.waitForTimeout(700);
  expect(saves).toHaveLength(1);
  const sent = await page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .filter((e) => new URL(e.name).pathname === '/invoke/save_note')
      .map((e) => e.startTime),
  );
  expect(sent.at(-1)! - second).toBeGreaterThanOrEqual(495);
  expect(JSON.parse(saves[0]).base).toBe(CRLF_NOTE);
  // Enter in a CR LF note writes CR LF.
  await page.keyboard.press('Enter');
  await page.keyboard.type('PS');
  await expect.poll(() => disk('Letter.md')).toBe(CRLF_NOTE.replace('Dear you,', 'Dear you, hello!\r\nPS'));
  await shot(page, 'note-source-en-light');
});

it('merges an outside edit of another paragraph with the typing and says so', async () => {
  const { page } = app;
  await openNote(page, 'Paras.md');
  await caretAfter(page, 'First paragraph.');
  await page.keyboard.type(' Mine.');
  writeFileSync(file('Paras.md'), PARAS.replace('Third paragraph.', 'Third paragraph, theirs.'));
  const merged = 'First paragraph. Mine.\n\nSecond paragraph.\n\nThird paragraph, theirs.\n';
  await expect.poll(() => disk('Paras.md')).toBe(merged);
  await expect.poll(() => editor(page).innerText()).toContain('Third paragraph, theirs.');
  await expect.poll(() => toastText(page)).toContain('Another app changed this note too; both changes are kept');
  await shot(page, 'note-merged-notice');
  // The merged text is the new base: the next edit saves without a merge.
  await page.keyboard.type('!');
  await expect.poll(() => disk('Paras.md')).toBe(merged.replace('Mine.', 'Mine.!'));
});

it('keeps the editor text when the same line was edited outside, theirs in the history', async () => {
  const { page } = app;
  await openNote(page, 'Same.md');
  await caretAfter(page, 'Only line');
  await page.keyboard.type(' mine');
  writeFileSync(file('Same.md'), 'Only line theirs\n');
  await expect.poll(() => disk('Same.md')).toBe('Only line mine\n');
  const notice = page.locator('[data-sonner-toast]', { hasText: 'Another app changed the same lines' });
  await notice.waitFor();
  expect(await notice.textContent()).toContain('Your text is saved; theirs is in the note’s history.');
  await shot(page, 'note-kept-notice');
  const history = await app.host.invoke<{ timestamp: number }[]>('note_history', { rel: 'Same.md' });
  const texts = await Promise.all(
    history.map((h) => app.host.invoke<string>('read_history_snapshot', { rel: 'Same.md', timestamp: h.timestamp })),
  );
  expect(texts).toContain('Only line theirs\n');
  await notice.getByRole('button', { name: 'Show history' }).click();
  // The pane of that note opens its history, theirs among the snapshots.
  const panel = page.getByTestId('history-dialog');
  await panel.waitFor();
  expect(await panel.locator('[title="Same.md"]').textContent()).toBe('Same.md');
  await expect.poll(() => panel.getByTestId('history-entry').count()).toBe(history.length);
  await page.keyboard.press('Escape');
  await panel.waitFor({ state: 'detached' });
});

it('keeps the text through a delete behind the editor, with the error on screen, and saves it when the file is back', async () => {
  const { page } = app;
  await openNote(page, 'Gone.md');
  await caretAfter(page, 'Keep me');
  await page.keyboard.type(' please');
  unlinkSync(file('Gone.md'));
  const error = page.locator('[data-sonner-toast]', { hasText: 'Note could not be saved' });
  await error.waitFor({ timeout: 15_000 });
  expect(await error.textContent()).toContain('not found');
  expect(await pane(page).getAttribute('data-dirty')).toBe('true');
  await page.keyboard.type(' now');
  // The error stays; the tree may forget the file, the pane keeps the text.
  await page.waitForTimeout(2500);
  expect(await error.count()).toBe(1);
  expect(await editor(page).innerText()).toContain('Keep me please now');
  await shot(page, 'note-save-failed');
  writeFileSync(file('Gone.md'), 'Keep me\n');
  await expect
    .poll(() => (existsSync(file('Gone.md')) ? disk('Gone.md') : ''), { timeout: 40_000 })
    .toBe('Keep me please now\n');
  await expect.poll(() => error.count()).toBe(0);
  await expect.poll(() => pane(page).getAttribute('data-dirty')).toBe('false');
});

it('shows an outside change when nothing is unsaved, and saves nothing', async () => {
  const { page } = app;
  await openNote(page, 'Quiet.md');
  writeFileSync(file('Quiet.md'), 'After, from outside\n');
  await expect.poll(() => editor(page).innerText()).toContain('After, from outside');
  await page.waitForTimeout(1000);
  expect(saves).toHaveLength(0);
  expect(disk('Quiet.md')).toBe('After, from outside\n');
});

it('saves the text of a pane that is closed, and of a window that is closed, before they go', async () => {
  const { page } = app;
  await openNote(page, 'Pane close.md');
  await caretAfter(page, 'Start');
  await page.keyboard.type(' typed');
  await page.keyboard.press('Control+w');
  await expect.poll(() => disk('Pane close.md')).toBe('Start typed\n');

  await openNote(page, 'Closing.md');
  await caretAfter(page, 'Start');
  await page.keyboard.type(' last words');
  const prompted = new Promise<void>((ok) => page.once('dialog', (d) => ok(void d.dismiss())));
  await page.close({ runBeforeUnload: true });
  await prompted;
  await expect.poll(() => disk('Closing.md')).toBe('Start last words\n');
  app.page = await app.browser.context.newPage();
  countSaves(app.page);
  await openMain(app.page, app.host);
});

it('turns a word into a link when a URL is pasted over it, and opens its search panel with Ctrl+F', async () => {
  const { page } = app;
  await openNote(page, 'Links.md');
  const paste = (text: string) =>
    page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.activeElement!.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    }, text);
  // "docs" selected from the line's start.
  await caretAfter(page, 'See the docs');
  await page.keyboard.press('Home');
  for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowRight');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Shift+ArrowRight');
  await paste('https://example.org/docs');
  await caretAfter(page, 'later.');
  await page.keyboard.type(' ');
  await paste('https://example.org/plain');
  const body =
    '# Reading\n\nSee the [docs](https://example.org/docs) later. https://example.org/plain\n\n- [ ] a task with `code`\n> and a *quote*\n';
  await expect.poll(() => disk('Links.md')).toBe(`---\ntags:\n  - web\n---\n${body}`);

  await page.keyboard.press('Control+f');
  const search = page.locator('[data-pane][data-current="true"] .cm-panels-top .cm-search');
  await search.waitFor();
  expect(await page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('search');
  await page.keyboard.type('task');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('[data-pane][data-current="true"] .cm-searchMatch').count()).toBeGreaterThan(0);
  await shot(page, 'note-source-search-en-light');
  await page.keyboard.press('Escape');
  await expect.poll(() => search.count()).toBe(0);
  await page.keyboard.press('Control+Shift+D');
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
  await shot(page, 'note-source-en-dark');
  await page.keyboard.press('Control+Shift+D');
});

it('opens, saves, renames and deletes a Markdown file outside the vault', async () => {
  const { page } = app;
  const outside = tempDir('vaskel-outside-');
  mkdirSync(outside, { recursive: true });
  const path = join(outside, 'Draft.md');
  writeFileSync(path, '# Draft\n\nOutside text\n');
  await app.host.answerDialog([path]);
  await page.keyboard.press('Control+o');
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe(`external:${realpathSync(path)}`);
  await expect.poll(() => page.locator('[data-testid="pane-header"]').first().innerText()).toContain('External');
  await caretAfter(page, 'Outside text');
  await page.keyboard.type(' edited');
  await expect.poll(() => readFileSync(path, 'utf8')).toBe('# Draft\n\nOutside text edited\n');
  await shot(page, 'note-external');

  const title = page.locator('[data-pane][data-current="true"] [data-testid="note-title"]');
  await title.fill('Final');
  await title.press('Enter');
  const renamed = join(realpathSync(outside), 'Final.md');
  await expect.poll(() => existsSync(renamed)).toBe(true);
  expect(existsSync(path)).toBe(false);
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe(`external:${renamed}`);
  await caretAfter(page, 'Outside text edited');
  await page.keyboard.type(' again');
  await expect.poll(() => readFileSync(renamed, 'utf8')).toBe('# Draft\n\nOutside text edited again\n');

  await page.getByTestId('note-actions').click();
  await page.getByRole('menuitem', { name: 'Delete note' }).click();
  await expect.poll(() => existsSync(renamed)).toBe(false);
  await expect.poll(() => page.locator(`[data-tab="external:${renamed}"]`).count()).toBe(0);
  rmSync(outside, { recursive: true, force: true });
});

it("says a name of 300 characters is too long, in the interface's words", async () => {
  const { page } = app;
  await row(page, 'Same.md').click();
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe('vault:Same.md');
  const title = page.locator('[data-pane][data-current="true"] [data-testid="note-title"]');
  await expect.poll(() => title.inputValue()).toBe('Same');
  await title.fill('n'.repeat(300));
  await title.press('Enter');
  await expect
    .poll(() => page.locator('[data-sonner-toast]').allTextContents())
    .toContainEqual(expect.stringContaining('That name is too long. Try a shorter one.'));
  expect(await page.locator('[data-sonner-toast]').allTextContents()).not.toContainEqual(
    expect.stringContaining('os error'),
  );
  expect(existsSync(join(app.host.vault!, 'notes', 'Same.md'))).toBe(true);
});

// A note whose bytes are not UTF-8 is in the tree: the pane says why it shows
// nothing, and the file is never written.
it('says a note that is not UTF-8 cannot be read as text, and leaves it as it is', async () => {
  const { page } = app;
  const file = join(app.host.vault!, 'notes', 'Latin one.md');
  const bytes = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]);
  writeFileSync(file, bytes);
  await expect.poll(() => row(page, 'Latin one.md').count(), { timeout: 15_000 }).toBe(1);
  await row(page, 'Latin one.md').click();
  const missing = page.locator('[data-pane][data-current="true"] [data-testid="note-missing"]');
  await expect.poll(() => missing.textContent()).toBe('This note can’t be read as UTF-8 text, so it is left as it is.');
  await inEachLook(app, async (tag, theme) => {
    await expect
      .poll(() => missing.textContent())
      .toBe(
        tag === 'zh'
          ? '这篇笔记无法作为 UTF-8 文本读取，因此保持原样。'
          : 'This note can’t be read as UTF-8 text, so it is left as it is.',
      );
    await shot(page, `note-not-text-${tag}-${theme}`);
  });
  expect(readFileSync(file).equals(bytes)).toBe(true);
  await page.keyboard.press('Control+w');
  unlinkSync(file);
});
