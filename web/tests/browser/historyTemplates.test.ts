// Note history and templates against the real back end: the snapshots of
// a note listed and compared with the note, a restore that leaves the disk
// equal to the snapshot and keeps what it replaced (unsaved typing
// included) as one new snapshot, a failed restore shown; a note saved as a
// template and a new note made from it.
import { appendFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { caretAtEnd, currentPane, inEachLook, mainWindow, openRichNote, richEditor, shot, toastTexts } from './support';

const V1 = '# Draft\n\nFirst try.\n';
const V2 = '# Draft\n\nFirst try.\n\nA second thought.\n';
const V3 = '# Draft\n\nSecond try.\n\nA second thought.\n';

interface Snapshot {
  timestamp: number;
  size: number;
}

const app = mainWindow({
  vault: { 'Draft.md': V1, 'Clash.md': 'Only line\n', 'Weekly.md': '# Week\n\n- [ ] Plan\n- [ ] Review\n' },
  width: 1280,
  height: 800,
  // Two kept snapshots (V1, V2) under the note as it is now (V3).
  started: async (host) => {
    await host.invoke('snapshot_note', { rel: 'Draft.md' });
    await host.invoke('write_note', { rel: 'Draft.md', content: V2 });
    await host.invoke('snapshot_note', { rel: 'Draft.md' });
    await host.invoke('write_note', { rel: 'Draft.md', content: V3 });
  },
});

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const history = () => app.host.invoke<Snapshot[]>('note_history', { rel: 'Draft.md' });
const snapshotText = (timestamp: number) =>
  app.host.invoke<string>('read_history_snapshot', { rel: 'Draft.md', timestamp });
const dialog = (page: Page) => page.getByTestId('history-dialog');
const entries = (page: Page) => dialog(page).getByTestId('history-entry');

async function openHistory(page: Page) {
  await page.getByTestId('status-line').getByRole('button', { name: 'Note history', exact: true }).click();
  await dialog(page).waitFor();
}

it('lists the snapshots and compares one with the note as it is now', async () => {
  const { page } = app;
  const before = await history();
  expect(await Promise.all(before.map((s) => snapshotText(s.timestamp)))).toEqual([V2, V1]);
  await openRichNote(page, 'Draft.md');
  await openHistory(page);
  await expect.poll(() => entries(page).count()).toBe(2);
  expect(await dialog(page).getByTestId('history-count').innerText()).toBe('2 snapshots');
  expect(await dialog(page).getByTestId('history-pick').innerText()).toBe('Pick a snapshot to preview');
  await entries(page).nth(1).click();
  const diff = dialog(page).getByTestId('history-diff');
  await diff.waitFor();
  expect(await diff.locator('.change-row').evaluateAll((els) => els.map((e) => e.textContent))).toEqual([
    '# Draft',
    ' ',
    '− First try.',
    '+ Second try.',
    '+  ',
    '+ A second thought.',
    ' ',
  ]);
  await shot(page, 'history-en-light');
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
});

it('"Show history" of the notice of a kept change opens the history, and Escape closes it', async () => {
  const { page } = app;
  await openRichNote(page, 'Clash.md');
  await caretAtEnd(page, 'Only line');
  await page.keyboard.type(' mine');
  writeFileSync(file('Clash.md'), 'Only line theirs\n');
  await expect.poll(() => readFileSync(file('Clash.md'), 'utf8')).toBe('Only line mine\n');
  const notice = page.locator('[data-sonner-toast]', { hasText: 'Another app changed the same lines' });
  await notice.getByRole('button', { name: 'Show history' }).click();
  await dialog(page).waitFor();
  await expect.poll(() => entries(page).count()).toBeGreaterThan(0);
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
  // Nothing covers the page any more: the editor takes typing again.
  await caretAtEnd(page, 'Only line mine');
  await page.keyboard.type('!');
  await expect.poll(() => readFileSync(file('Clash.md'), 'utf8')).toBe('Only line mine!\n');
});

it('restores a snapshot: unsaved typing is saved first, the disk equals the snapshot and one new snapshot holds what it replaced', async () => {
  const { page } = app;
  await openRichNote(page, 'Draft.md');
  const before = await history();
  await caretAtEnd(page, 'Second try.');
  // Typed just before: its save may still be waiting when the restore starts.
  await page.keyboard.type(' Typed');
  const replaced = V3.replace('Second try.', 'Second try. Typed');
  await openHistory(page);
  await expect.poll(() => entries(page).count()).toBeGreaterThanOrEqual(before.length);
  // The oldest snapshot, V1.
  expect(await snapshotText(before[1].timestamp)).toBe(V1);
  await dialog(page).locator(`[data-testid="history-entry"][data-timestamp="${before[1].timestamp}"]`).click();
  const restore = dialog(page).getByTestId('history-restore');
  await restore.click();
  expect(await restore.innerText()).toBe('Confirm restore');
  await restore.click();
  await dialog(page).waitFor({ state: 'detached' });

  expect(readFileSync(file('Draft.md'), 'utf8')).toBe(V1);
  await expect.poll(() => richEditor(page).innerText()).not.toContain('Second try');
  expect(await richEditor(page).innerText()).toContain('First try.');
  // What the restore replaced, the typing included, is the newest snapshot, and the only one holding it.
  const after = await history();
  const added = after.filter((s) => !before.some((b) => b.timestamp === s.timestamp));
  const texts = await Promise.all(added.map((s) => snapshotText(s.timestamp)));
  expect(texts[0]).toBe(replaced);
  expect(texts.filter((t) => t === replaced).length).toBe(1);
  // No merge, and nothing left to save.
  expect((await toastTexts(page)).join(' ')).not.toMatch(/changed this note too|changed the same lines/);
  await expect.poll(() => currentPane(page).getAttribute('data-dirty')).toBe('false');
  expect(readFileSync(file('Draft.md'), 'utf8')).toBe(V1);
});

it('shows a failed restore and keeps the note as it was', async () => {
  const { page } = app;
  await openRichNote(page, 'Draft.md');
  await openHistory(page);
  await entries(page).first().click();
  const restore = dialog(page).getByTestId('history-restore');
  await restore.waitFor();
  // The snapshots go from under the dialog.
  rmSync(join(app.host.vault!, '.vaskel', 'history', 'Draft.md'), { recursive: true, force: true });
  await restore.click();
  await restore.click();
  await expect.poll(() => toastTexts(page)).toEqual(expect.arrayContaining([expect.stringMatching(/^not found: /)]));
  expect(await restore.getAttribute('aria-disabled')).toBe('false');
  expect(await restore.innerText()).toBe('Restore');
  expect(readFileSync(file('Draft.md'), 'utf8')).toBe(V1);
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
});

it('saves a note as a template and makes a new note from it', async () => {
  const { page } = app;
  await openRichNote(page, 'Weekly.md');
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('template');
  await page.locator('[data-testid="palette-row"][data-row-id="save-template"]').click();
  const form = page.getByTestId('template-dialog');
  await form.waitFor();
  const name = form.getByTestId('template-name');
  expect(await name.inputValue()).toBe('Weekly');
  await shot(page, 'template-en-light');
  await name.fill('  Week plan ');
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached' });
  await expect
    .poll(async () => (await toastTexts(page)).some((t) => t.includes('Template saved') && t.includes('Week plan')))
    .toBe(true);
  const template = readFileSync(join(app.host.vault!, '.vaskel', 'templates', 'Week plan.md'), 'utf8');
  expect(template).toBe(readFileSync(file('Weekly.md'), 'utf8'));

  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('Week plan');
  await page.locator('[data-testid="palette-row"][data-row-id="template-Week plan"]').click();
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe('vault:Untitled.md');
  expect(readFileSync(file('Untitled.md'), 'utf8')).toBe(template);
  await expect.poll(() => richEditor(page).innerText()).toContain('Review');
});

it('keeps the template dialog open with the error when the template cannot be written', async () => {
  const { page } = app;
  const templates = join(app.host.vault!, '.vaskel', 'templates');
  // A file where the templates folder should be.
  rmSync(templates, { recursive: true, force: true });
  writeFileSync(templates, 'not a folder');
  await openRichNote(page, 'Weekly.md');
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('Save note as template');
  await page.locator('[data-testid="palette-row"][data-row-id="save-template"]').click();
  const form = page.getByTestId('template-dialog');
  await form.getByTestId('template-name').fill('Again');
  await form.getByTestId('template-save').click();
  await expect.poll(() => toastTexts(page)).toEqual(expect.arrayContaining([expect.stringMatching(/^templates: /)]));
  expect(await form.isVisible()).toBe(true);
  expect(await form.getByTestId('template-save').isEnabled()).toBe(true);
  rmSync(templates, { force: true });
  mkdirSync(templates);
  await form.getByTestId('template-save').click();
  await form.waitFor({ state: 'detached' });
  expect(readFileSync(join(templates, 'Again.md'), 'utf8')).toBe(readFileSync(file('Weekly.md'), 'utf8'));
});

it('shows the history and template dialogs in both themes and both languages', async () => {
  const { page } = app;
  // A snapshot holding an agent's write, named as such in the list.
  await app.host.invoke('write_note', { rel: 'Draft.md', content: V2 });
  const at = Date.now() - 5;
  appendFileSync(
    join(app.host.vault!, '.vaskel', 'agent-log.jsonl'),
    `${JSON.stringify({ kind: 'write', at, agent: 'Claude', rel: 'Draft.md', before: null })}\n`,
  );
  await app.host.invoke('snapshot_note', { rel: 'Draft.md' });
  await app.host.invoke('write_note', { rel: 'Draft.md', content: V3 });
  await inEachLook(app, async (tag, theme) => {
    await openRichNote(page, 'Draft.md');
    await page.locator('[data-testid="status-line"] button').first().click();
    await dialog(page).waitFor();
    if (tag === 'en') expect(await entries(page).first().innerText()).toContain("Holds Claude's changes");
    await entries(page).first().click();
    await dialog(page).getByTestId('history-diff').waitFor();
    await shot(page, `history-${tag}-${theme}`);
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await page.keyboard.press('Control+k');
    await page.locator('[data-testid="palette-row"][data-row-id="save-template"]').click();
    await page.getByTestId('template-dialog').waitFor();
    await shot(page, `template-${tag}-${theme}`);
    await page.keyboard.press('Escape');
    await page.getByTestId('template-dialog').waitFor({ state: 'detached' });
  });
});
