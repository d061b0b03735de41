// Task items and the note-link picker against the real back end, checked on
// the bytes of the note file: a box click stamps and unstamps, typed task
// lines are written with "-", Tab completes a priority, and the "/" menu's
// Link to note writes a link to a note's heading.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import {
  caretAtEnd as caretAfter,
  inEachLook,
  mainWindow,
  openRichNote as openNote,
  richEditor as editor,
  row,
  shot,
} from './support';

const STATES =
  '# Launch\n\n- [ ] write the notes !high @2026-12-20\n- [/] build the page ◷2026-12-01\n- [x] pick a name ✓2026-12-10T16:40\n- [-] print flyers ✗2026-12-11T09:00\n  - [ ] a sub-task #later\n\nNext steps follow.\n';

const app = mainWindow({
  vault: {
    'Tick.md': 'Intro\n\n- [ ] write report\n- [x] keep ✓2026-01-02T03:04\n',
    'Typed.md': 'Start\n',
    'Due.md': 'Start\n',
    'States.md': STATES,
    'Linking.md': 'See\n',
    'work/Meeting notes.md': '# Meeting notes\n\n## Agenda\n\n```\n# not a heading\n```\n',
    'work/Plan.md': 'No headings here.\n',
    'site/Ideas.md': 'Call the printer about flyers\n',
    'Loose.md': 'Stamps\n',
  },
  width: 1100,
  height: 720,
});

const disk = (rel: string) => readFileSync(join(app.host.vault!, 'notes', rel), 'utf8');
const box = (page: Page, text: string) =>
  editor(page).locator('li[data-type="taskItem"]', { hasText: text }).locator('input[type="checkbox"]').first();

it('a box click writes the done stamp with the local time, a second click removes it', async () => {
  const { page } = app;
  await page.clock.setFixedTime(new Date(2026, 11, 16, 9, 5));
  await openNote(page, 'Tick.md');
  await box(page, 'write report').click();
  await expect
    .poll(() => disk('Tick.md'))
    .toBe('Intro\n\n- [x] write report ✓2026-12-16T09:05\n- [x] keep ✓2026-01-02T03:04\n');
  await expect
    .poll(() => editor(page).locator('.task-stamp').allTextContents())
    .toEqual(['✓2026-12-16T09:05', '✓2026-01-02T03:04']);
  await box(page, 'write report').click();
  await expect.poll(() => disk('Tick.md')).toBe('Intro\n\n- [ ] write report\n- [x] keep ✓2026-01-02T03:04\n');
});

it('"* [/] a" is saved as "- [/] a", and "!ur" Tab gives "!urgent"', async () => {
  const { page } = app;
  await openNote(page, 'Typed.md');
  await caretAfter(page, 'Start');
  await page.keyboard.press('Enter');
  await page.keyboard.type('* [/] a');
  await expect.poll(() => disk('Typed.md')).toBe('Start\n\n- [/] a\n');
  await page.keyboard.type(' !ur');
  await expect.poll(() => editor(page).locator('.task-token-ghost').textContent()).toBe('gent');
  await shot(page, 'task-token-ghost-en-light');
  await page.keyboard.press('Tab');
  await expect.poll(() => disk('Typed.md')).toBe('Start\n\n- [/] a !urgent\n');
  // Tab took the completion and did not sink the task.
  expect(await editor(page).locator('ul[data-type="taskList"] ul').count()).toBe(0);
});

it('"@tom" in a task shows the due completion and no date menu; Tab writes the due date', async () => {
  const { page } = app;
  await openNote(page, 'Due.md');
  await caretAfter(page, 'Start');
  await page.keyboard.press('Enter');
  await page.keyboard.type('[ ] call the harbour @tom');
  const tomorrow = await page.evaluate(() => {
    const d = new Date();
    const t = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1);
    return `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}`;
  });
  await expect.poll(() => editor(page).locator('.task-token-ghost').textContent()).toBe(`orrow → ${tomorrow}`);
  expect(await page.getByTestId('date-menu').count()).toBe(0);
  await shot(page, 'task-due-ghost-en-light');
  await page.keyboard.press('Tab');
  await expect.poll(() => disk('Due.md')).toBe(`Start\n\n- [ ] call the harbour @${tomorrow}\n`);
  // Outside a task the "@" menu is still there.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.type('see @tom');
  await page.getByTestId('date-menu').waitFor();
  await page.keyboard.press('Escape');
});

it('links to a note heading from the "/" menu', async () => {
  const { page } = app;
  await openNote(page, 'Linking.md');
  await caretAfter(page, 'See');
  await page.keyboard.type(' /');
  const blocks = page.getByTestId('block-menu');
  await blocks.waitFor();
  expect(await blocks.locator('[role="option"]').first().innerText()).toBe('Link to note');
  await page.keyboard.press('Enter');
  const picker = page.getByTestId('note-link-picker');
  await picker.waitFor();
  // The current note is never offered.
  expect(await picker.locator('[data-rel="Linking.md"]').count()).toBe(0);
  await page.keyboard.type('meet');
  await expect.poll(() => picker.locator('[role="option"]').allInnerTexts()).toEqual(['Meeting notes\nwork']);
  await page.keyboard.press('Enter');
  await expect
    .poll(() => picker.locator('[role="option"]').allInnerTexts())
    .toEqual(['Whole note', 'Meeting notes', 'Agenda']);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await expect.poll(() => picker.count()).toBe(0);
  await page.keyboard.type('ok');
  await expect.poll(() => disk('Linking.md')).toBe('See [Meeting notes › Agenda](work/Meeting%20notes.md#Agenda) ok\n');
  // A note without headings is linked at once.
  await page.keyboard.type(' /link');
  await page.keyboard.press('Enter');
  await picker.waitFor();
  await page.keyboard.type('plan');
  await page.keyboard.press('Enter');
  await expect.poll(() => picker.count()).toBe(0);
  await page.keyboard.type('too');
  await expect
    .poll(() => disk('Linking.md'))
    .toBe('See [Meeting notes › Agenda](work/Meeting%20notes.md#Agenda) ok [Plan](work/Plan.md) too\n');
});

it('"Create task" adds the selected text to the note\'s project, or to the one picked', async () => {
  const { page } = app;
  await app.host.invoke('set_project', { rel: 'site', on: true });
  await app.host.invoke('set_project', { rel: 'work', on: true });
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  if (!(await row(page, 'site/Ideas.md').isVisible())) await row(page, 'site').click();
  await openNote(page, 'site/Ideas.md');
  await editor(page).locator('p', { hasText: 'Call the printer' }).dblclick();
  const menu = page.getByTestId('selection-menu');
  await menu.getByRole('button', { name: 'Create task' }).waitFor();
  await shot(page, 'selection-menu-create-task-en-light');
  await menu.getByRole('button', { name: 'Create task' }).click();
  const tasks = join(app.host.vault!, 'notes', 'site', 'Tasks.md');
  await expect
    .poll(() => (existsSync(tasks) ? readFileSync(tasks, 'utf8') : ''))
    .toContain('- [ ] flyers [Ideas](site/Ideas.md)');
  await expect.poll(() => page.locator('[data-sonner-toast]').allTextContents()).toContain('Added to site');
  // A note outside every project asks which one.
  await openNote(page, 'Loose.md');
  await editor(page).locator('p', { hasText: 'Stamps' }).dblclick();
  await menu.getByRole('button', { name: 'Create task' }).click();
  await page.getByRole('menuitem', { name: 'work' }).waitFor();
  await shot(page, 'create-task-projects-en-light');
  await page.getByRole('menuitem', { name: 'work' }).click();
  await expect
    .poll(() => readFileSync(join(app.host.vault!, 'notes', 'work', 'Tasks.md'), 'utf8'))
    .toContain('- [ ] Stamps [Loose](Loose.md)');
  expect(disk('Loose.md')).toBe('Stamps\n');
});

it('shows the four states, the "/" menu and the picker in both themes and both languages', async () => {
  const { page } = app;
  await inEachLook(app, async (tag, theme) => {
    await openNote(page, 'States.md');
    await shot(page, `tasks-${tag}-${theme}`);
    await caretAfter(page, 'Next steps follow.');
    await page.keyboard.press('Enter');
    await page.keyboard.type('/');
    await page.getByTestId('block-menu').waitFor();
    await shot(page, `block-menu-${tag}-${theme}`);
    await page.keyboard.press('Enter');
    await page.getByTestId('note-link-picker').waitFor();
    await shot(page, `note-link-picker-${tag}-${theme}`);
    await page.keyboard.type('meet');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('note-link-picker').locator('[role="option"]').count()).toBe(3);
    await shot(page, `note-link-headings-${tag}-${theme}`);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByTestId('note-link-picker').count()).toBe(0);
    // Leave the note as it was for the next picture.
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await expect.poll(() => disk('States.md')).toBe(STATES);
  });
});
