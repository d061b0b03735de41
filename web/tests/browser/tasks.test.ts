// The tasks view against the real command layer: a project's tasks as a
// list and a board, status clicks, drags and keys that rewrite the task
// lines on disk, a line changed behind the view's back, the task panel and
// its revision check, a task given a page of its own, an unattended claim,
// and a real `vaskel mcp` agent that claims and finishes a task.
import { readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Client } from '@modelcontextprotocol/sdk/client/index.js';
import type { Page } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';
import { center, connectAgent, dragTo, inEachLook, mainWindow, row, shot, toastTexts } from './support';

const TASKS = [
  '# Tasks',
  '',
  '- [ ] Water the roses !high #outside',
  '  - [x] Buy a hose ✓2026-01-01T10:00',
  '- [/] Prune the hedge',
  '- [-] Paint the shed',
  '  - decided: blue',
  '',
].join('\n');
const SHED = '# Shed\n\nThe shed is grey.\n';
const AWAY = '# Away\n\n- [/] Oil the gate +Ghost\n';

let client: Client | null = null;

const disk = (rel: string) => readFileSync(join(app.host.vault!, 'notes', rel), 'utf8');
const lineOf = (rel: string, start: string) =>
  disk(rel)
    .split('\n')
    .find((l) => l.trimStart().startsWith(start)) ?? '';
const view = (page: Page) => page.locator('[data-view="projects"]');
const rowOf = (page: Page, title: string) => view(page).getByTestId('issue-row').filter({ hasText: title });
const cardOf = (page: Page, title: string) => view(page).getByTestId('issue-card').filter({ hasText: title });
const column = (page: Page, status: string) =>
  view(page).locator(`[data-testid="board-column"][data-status="${status}"]`);
const progressText = (page: Page) => view(page).getByTestId('tasks-progress-text').innerText();
const STAMP = /✓\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/;

async function setMode(page: Page, mode: 'list' | 'board') {
  await view(page).getByTestId('tasks-mode').locator(`[data-value="${mode}"]`).click();
  await expect.poll(() => view(page).getAttribute('data-mode')).toBe(mode);
}

async function setFilter(page: Page, filter: 'open' | 'all') {
  await view(page).getByTestId('tasks-filter').locator(`[data-value="${filter}"]`).click();
}

// Clicks land on the page's body first, so no control keeps Enter and Space.
async function keys(page: Page, ...presses: string[]) {
  for (const k of presses) await page.keyboard.press(k);
}

const app = mainWindow({
  vault: {
    'Garden/.vaskel-project': '',
    'Garden/Tasks.md': TASKS,
    'Garden/Shed.md': SHED,
    'Away.md': AWAY,
    'Inbox.md': 'Loose.\n',
  },
  cliAccess: true,
  width: 1280,
  height: 800,
  clipboard: true,
  // A claim in a note nobody touched for two hours.
  started: (host) => {
    const old = new Date(Date.now() - 2 * 3_600_000);
    utimesSync(join(host.vault!, 'notes', 'Away.md'), old, old);
  },
});

afterAll(async () => {
  await client?.close();
});

it("shows a project's tasks with their progress, as a list by note and as a board", async () => {
  const { page } = app;
  await row(page, 'Garden').click({ button: 'right' });
  await page.getByRole('menuitem', { name: "Show this project's tasks" }).click();
  await view(page).getByTestId('issue-row').first().waitFor();
  expect(await view(page).getByTestId('tasks-scope').innerText()).toBe('Garden');
  expect(await progressText(page)).toBe('1 of 3 done');
  // Open tasks only, by note.
  const titles = () => view(page).getByTestId('issue-title').allInnerTexts();
  await expect.poll(titles).toEqual(['Water the roses', 'Prune the hedge']);
  expect(await view(page).getByTestId('issue-group').allInnerTexts()).toEqual(['Garden/Tasks']);
  await setFilter(page, 'all');
  await expect.poll(titles).toEqual(['Water the roses', 'Buy a hose', 'Prune the hedge', 'Paint the shed']);
  expect(await rowOf(page, 'Water the roses').getByTestId('issue-subtasks').innerText()).toBe('1/1');
  expect(await rowOf(page, 'Paint the shed').getByTestId('issue-notes').innerText()).toBe('1');
  expect(await rowOf(page, 'Water the roses').getByTestId('issue-priority').getAttribute('data-priority')).toBe('high');
  // The filter leaves the progress alone.
  expect(await progressText(page)).toBe('1 of 3 done');

  await setMode(page, 'board');
  const counts = () => view(page).getByTestId('column-count').allInnerTexts();
  await expect.poll(counts).toEqual(['1', '1', '1', '1']);
  expect(await column(page, 'done').getByTestId('issue-title').allInnerTexts()).toEqual(['Buy a hose']);
  // Cards name their note, except the project's task files.
  expect(await cardOf(page, 'Prune the hedge').getByTestId('issue-note').count()).toBe(0);
  // The mode is kept for the next start.
  expect(await page.evaluate(() => localStorage.getItem('vaskel.projects.mode'))).toBe('board');
});

it('writes a status click into the task line with its stamp, and takes the stamp away again', async () => {
  const { page } = app;
  await setMode(page, 'list');
  const status = rowOf(page, 'Prune the hedge').getByTestId('issue-status');
  await status.click();
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [x] Prune the hedge')).toMatch(STAMP);
  await expect.poll(() => progressText(page)).toBe('2 of 3 done');
  await expect.poll(() => status.getAttribute('data-status')).toBe('done');
  // Done → todo.
  await status.click();
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [ ] Prune')).toBe('- [ ] Prune the hedge');
  await expect.poll(() => progressText(page)).toBe('1 of 3 done');
});

it('sets the status of a card dropped on another column, and reorders cards within a note', async () => {
  const { page } = app;
  await setMode(page, 'board');
  await dragTo(
    page,
    await center(page, cardOf(page, 'Water the roses')),
    await center(page, column(page, 'doing').locator('[role="list"]')),
    async () => {
      await expect.poll(() => column(page, 'doing').getAttribute('data-over')).toBe('true');
    },
  );
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [/] Water')).toBe('- [/] Water the roses !high #outside');
  // The subtask stays under it: a status drop moves nothing.
  expect(disk('Garden/Tasks.md').split('\n').slice(2, 4)).toEqual([
    '- [/] Water the roses !high #outside',
    '  - [x] Buy a hose ✓2026-01-01T10:00',
  ]);
  await expect
    .poll(() => column(page, 'doing').getByTestId('issue-title').allInnerTexts())
    .toEqual(['Water the roses']);

  // Dropped on a todo card: back to todo.
  await dragTo(
    page,
    await center(page, cardOf(page, 'Water the roses')),
    await center(page, cardOf(page, 'Prune the hedge')),
  );
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [ ] Water')).toBe('- [ ] Water the roses !high #outside');
  // Within the column: above Water the roses, with its subtask going along.
  await expect
    .poll(() => column(page, 'todo').getByTestId('issue-title').allInnerTexts())
    .toEqual(['Water the roses', 'Prune the hedge']);
  await dragTo(
    page,
    await center(page, cardOf(page, 'Prune the hedge')),
    await center(page, cardOf(page, 'Water the roses')),
  );
  await expect
    .poll(() => disk('Garden/Tasks.md').split('\n').slice(2, 5))
    .toEqual(['- [ ] Prune the hedge', '- [ ] Water the roses !high #outside', '  - [x] Buy a hose ✓2026-01-01T10:00']);
  await expect
    .poll(() => column(page, 'todo').getByTestId('issue-title').allInnerTexts())
    .toEqual(['Prune the hedge', 'Water the roses']);
});

it('moves a cursor with J and K and acts on its task with X, 1-4, 0 and C', async () => {
  const { page } = app;
  await setMode(page, 'list');
  await setFilter(page, 'open');
  const cursor = () => view(page).locator('.issue-cursor [data-testid="issue-title"]').innerText();
  await keys(page, 'j');
  await expect.poll(cursor).toBe('Prune the hedge');
  await keys(page, 'j', 'j');
  await expect.poll(cursor).toBe('Water the roses');
  await keys(page, 'k');
  await expect.poll(cursor).toBe('Prune the hedge');
  await keys(page, 'x');
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [/] Prune')).toBe('- [/] Prune the hedge');
  await keys(page, '2');
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [/] Prune')).toBe('- [/] Prune the hedge !high');
  await keys(page, '4');
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [/] Prune')).toBe('- [/] Prune the hedge !low');
  await keys(page, '0');
  await expect.poll(() => lineOf('Garden/Tasks.md', '- [/] Prune')).toBe('- [/] Prune the hedge');
  // C adds to the project, and the field stays for the next task.
  await keys(page, 'c');
  const field = view(page).getByTestId('issue-add-field');
  await field.waitFor();
  await field.fill('Weed the beds');
  await field.press('Enter');
  // Added with its created stamp.
  await expect
    .poll(() => lineOf('Garden/Tasks.md', '- [ ] Weed'))
    .toMatch(/^- \[ \] Weed the beds ◷\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/);
  expect(await field.inputValue()).toBe('');
  await field.press('Escape');
  await field.waitFor({ state: 'detached' });
  await expect.poll(() => rowOf(page, 'Weed the beds').count()).toBe(1);
  await keys(page, 'Escape');
  await expect.poll(() => view(page).locator('.issue-cursor').count()).toBe(0);
});

it('says "task no longer exists" for a line changed on disk, writes nothing and shows the line as it is', async () => {
  const { page } = app;
  const status = rowOf(page, 'Weed the beds').getByTestId('issue-status');
  await status.waitFor();
  const changed = disk('Garden/Tasks.md').replace('- [ ] Weed the beds ', '- [ ] Weed the beds by the gate ');
  // Clicked before the change reaches the view.
  writeFileSync(join(app.host.vault!, 'notes', 'Garden', 'Tasks.md'), changed);
  await status.click();
  await expect.poll(() => toastTexts(page)).toContainEqual(expect.stringContaining('task no longer exists'));
  await expect.poll(() => rowOf(page, 'Weed the beds by the gate').count()).toBe(1);
  expect(await rowOf(page, 'Weed the beds by the gate').getByTestId('issue-status').getAttribute('data-status')).toBe(
    'todo',
  );
  expect(disk('Garden/Tasks.md')).toBe(changed);
});

it('edits the lines around a task in the task panel, and refuses a write over a note changed since', async () => {
  const { page } = app;
  await rowOf(page, 'Water the roses').hover();
  await rowOf(page, 'Water the roses').getByTestId('issue-preview').click();
  const panel = page.getByTestId('task-panel');
  await expect.poll(() => panel.getAttribute('data-state')).toBe('ready');
  expect(await panel.getByTestId('task-panel-note').innerText()).toBe('Garden/Tasks');
  expect(await panel.getByTestId('task-panel-heading').innerText()).toBe('Tasks');
  const text = panel.getByTestId('task-panel-text');
  expect(await text.inputValue()).toBe(disk('Garden/Tasks.md').replace(/\n$/, ''));
  // Typed under the task's line, saved a moment later.
  const edited = (await text.inputValue()).replace(
    '  - [x] Buy a hose ✓2026-01-01T10:00',
    '  - [x] Buy a hose ✓2026-01-01T10:00\n  - rain water only',
  );
  await text.fill(edited);
  await expect
    .poll(() => disk('Garden/Tasks.md'))
    .toContain('  - [x] Buy a hose ✓2026-01-01T10:00\n  - rain water only\n');
  // The list takes in the note under the task.
  await expect.poll(() => rowOf(page, 'Water the roses').getByTestId('issue-notes').innerText()).toBe('1');

  // Someone else writes the note; the panel's next save is refused.
  const theirs = disk('Garden/Tasks.md').replace('- rain water only', '- rain water, or the tap');
  writeFileSync(join(app.host.vault!, 'notes', 'Garden', 'Tasks.md'), theirs);
  await text.fill(`${edited}\n- [ ] mine`);
  await text.press('Escape');
  await expect
    .poll(() => panel.getByTestId('task-panel-bar').innerText())
    .toContain('The note changed while you were here.');
  expect(await panel.getAttribute('data-state')).toBe('conflict');
  await text.fill(`${edited}\n- [ ] mine, again`);
  await page.keyboard.press('Control+s');
  await panel.getByTestId('task-panel-reload').waitFor();
  expect(disk('Garden/Tasks.md')).toBe(theirs);
  await panel.getByTestId('task-panel-reload').click();
  await expect.poll(() => panel.getAttribute('data-state')).toBe('ready');
  expect(await text.inputValue()).toBe(theirs.replace(/\n$/, ''));
  // The header's close button: notifications may cover the footer's.
  await panel.getByRole('button', { name: 'Close' }).first().click();
  await panel.waitFor({ state: 'detached' });
  expect(disk('Garden/Tasks.md')).toBe(theirs);
});

it('gives a task a page of its own: the page holds its decisions, the line links to it', async () => {
  const { page } = app;
  await setFilter(page, 'all');
  await rowOf(page, 'Paint the shed').click({ button: 'right' });
  expect(await page.getByRole('menuitem').allInnerTexts()).toEqual([
    'Todo',
    'In progress',
    'Done',
    'Canceled',
    'Urgent',
    'High priority',
    'Medium priority',
    'Low priority',
    'No priority',
    'Copy for an agent',
    'Give it its own page',
  ]);
  await page.getByRole('menuitem', { name: 'Give it its own page' }).click();
  await expect
    .poll(() => lineOf('Garden/Tasks.md', '- [-]'))
    .toBe('- [-] [Paint the shed](Garden/issues/Paint%20the%20shed.md)');
  expect(disk('Garden/issues/Paint the shed.md')).toMatch(/^# Paint the shed\n\n- decided: blue\n\n?$/);
  // The sub-lines leave the task's note in a write of their own, after the line's.
  await expect.poll(() => disk('Garden/Tasks.md')).not.toContain('decided: blue');
  // The new page opens; the task's title is now one link, so no second page.
  await expect
    .poll(() =>
      page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]').getAttribute('data-note-key'),
    )
    .toBe('vault:Garden/issues/Paint the shed.md');
  await page.getByTestId('sidebar').getByRole('button', { name: 'Tasks', exact: true }).click();
  await rowOf(page, 'Paint the shed').click({ button: 'right' });
  expect(await page.getByRole('menuitem', { name: 'Give it its own page' }).count()).toBe(0);
  // Its brief names the page.
  await page.getByRole('menuitem', { name: 'Copy for an agent' }).click();
  await expect.poll(() => toastTexts(page)).toContain('Copied — paste it to your agent');
  const brief = await page.evaluate(() => navigator.clipboard.readText());
  expect(brief.split('\n').slice(0, 7)).toEqual([
    'Work on this issue from the Vaskel project "Garden":',
    '',
    '> [Paint the shed](Garden/issues/Paint%20the%20shed.md)',
    '',
    '- Status: canceled',
    `- Where it is written: Garden/Tasks.md, line ${
      disk('Garden/Tasks.md')
        .split('\n')
        .findIndex((l) => l.startsWith('- [-]')) + 1
    }`,
    '- Its page: Garden/issues/Paint the shed.md (read it first)',
  ]);
});

it('shows every task under "All notes", where an unattended claim moves back to todo and is released', async () => {
  const { page } = app;
  await view(page).getByTestId('tasks-scope').click();
  await page.getByRole('menuitem', { name: 'All notes' }).click();
  await expect.poll(() => view(page).getByTestId('tasks-scope').innerText()).toBe('All notes');
  await expect.poll(() => view(page).getByTestId('issue-group').allInnerTexts()).toEqual(['Away', 'Garden/Tasks']);
  // No project, no adding.
  expect(await view(page).getByTestId('issue-add').count()).toBe(0);
  const claim = rowOf(page, 'Oil the gate').getByTestId('issue-claim');
  await expect.poll(() => claim.getAttribute('data-stale')).toBe('true');
  expect(await rowOf(page, 'Oil the gate').getAttribute('data-stale')).toBe('true');
  expect(await claim.innerText()).toContain('Unattended');
  await claim.click();
  await expect.poll(() => lineOf('Away.md', '- [')).toBe('- [ ] Oil the gate');
  // Back to the project, as the menu lists it.
  await view(page).getByTestId('tasks-scope').click();
  await page.getByRole('menuitem', { name: /^Garden / }).click();
  await expect.poll(() => view(page).getByTestId('tasks-scope').innerText()).toBe('Garden');
  expect(
    await page.evaluate(() =>
      localStorage.getItem(Object.keys(localStorage).find((k) => k.startsWith('vaskel.projects:'))!),
    ),
  ).toBe('{"selected":"Garden"}');
});

it('shows the claim of an agent at work, and what it changed once it finished', async () => {
  const { page } = app;
  client = await connectAgent(app.host);
  const agent = async (name: string, args: Record<string, unknown>) => {
    const result = await client!.callTool({ name, arguments: args });
    expect(result.isError ?? false, `${name}: ${JSON.stringify(result.content)}`).toBe(false);
  };
  const at = disk('Garden/Tasks.md')
    .split('\n')
    .findIndex((l) => l.includes('Prune the hedge'));
  await agent('claim_issue', { path: 'Garden/Tasks.md', line: at, text: 'Prune the hedge' });
  const claim = rowOf(page, 'Prune the hedge').getByTestId('issue-claim');
  await expect.poll(() => claim.innerText()).toBe('Claude');
  expect(await claim.getAttribute('data-stale')).toBeNull();
  await agent('update_note', { path: 'Garden/Shed.md', content: '# Shed\n\nThe shed is blue now.\n' });
  await agent('set_issue_status', {
    path: 'Garden/Tasks.md',
    line: at,
    text: 'Prune the hedge +Claude',
    status: 'done',
  });
  const doneBy = rowOf(page, 'Prune the hedge').getByTestId('issue-done-by');
  await expect.poll(() => doneBy.innerText()).toBe('Claude');
  await doneBy.click();
  const dialog = page.getByTestId('task-changes');
  // The note it edited, and the task line it finished.
  await expect.poll(() => dialog.getAttribute('data-state')).toBe('2');
  const notes = dialog.getByTestId('task-change-note');
  expect((await notes.evaluateAll((els) => els.map((e) => e.getAttribute('data-rel')))).sort()).toEqual([
    'Garden/Shed.md',
    'Garden/Tasks.md',
  ]);
  const shed = dialog.locator('[data-testid="task-change-note"][data-rel="Garden/Shed.md"]');
  await shed.click();
  expect(await shed.getByTestId('task-change-counts').innerText()).toBe('+1 −1');
  expect(await dialog.locator('.diff-del').allTextContents()).toEqual(['− The shed is grey.']);
  expect(await dialog.locator('.diff-add').allTextContents()).toEqual(['+ The shed is blue now.']);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
});

it('looks right in both themes and both languages', async () => {
  const { page } = app;
  await inEachLook(app, async (tag, theme) => {
    await setMode(page, 'list');
    await setFilter(page, 'all');
    await rowOf(page, 'Water the roses').hover();
    await shot(page, `tasks-list-${tag}-${theme}`);
    await setMode(page, 'board');
    await keys(page, 'j');
    await shot(page, `tasks-board-${tag}-${theme}`);
    await keys(page, ' ');
    await expect.poll(() => page.getByTestId('task-panel').getAttribute('data-state')).toBe('ready');
    await shot(page, `tasks-panel-${tag}-${theme}`);
    await keys(page, 'Escape', 'Escape');
    await page.getByTestId('task-panel').waitFor({ state: 'detached' });
    await cardOf(page, 'Prune the hedge').getByTestId('issue-done-by').click();
    await expect.poll(() => page.getByTestId('task-changes').getAttribute('data-state')).toBe('2');
    await page.locator('[data-testid="task-change-note"][data-rel="Garden/Shed.md"]').click();
    await shot(page, `tasks-changes-${tag}-${theme}`);
    await page.keyboard.press('Escape');
    await page.getByTestId('task-changes').waitFor({ state: 'detached' });
  });
});
