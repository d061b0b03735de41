// Agent review and activity, end to end: a real `vaskel mcp` process,
// driven by the official MCP SDK client, says what it does, claims a task
// and edits a note while the window shows another one. The status bar
// shows the agent, the tree marks what it changed until the note is
// opened, the activity window lists its stretch of work and shows what
// each edit changed, and following opens the notes it edits.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Client } from '@modelcontextprotocol/sdk/client/index.js';
import type { Page } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';
import { connectAgent, inEachLook, mainWindow, openRichNote, richEditor, row, shot, toastTexts } from './support';

const PLAN = '# Plan\n\nStep one.\n\nStep two, as it was.\n\nStep three.\n';
const PLAN_AFTER = '# Plan\n\nStep one.\n\nStep two, tidied by the agent.\n\nStep three.\n';
const TASKS = '# Tasks\n\n- [ ] Tidy the plan\n- [ ] Water the plants\n';

let client: Client | null = null;

async function agent(name: string, args: Record<string, unknown>) {
  const result = await client!.callTool({ name, arguments: args });
  expect(result.isError ?? false, `${name}: ${JSON.stringify(result.content)}`).toBe(false);
  return result;
}

const app = mainWindow({
  vault: {
    'Work/.vaskel-project': '',
    'Work/Tasks.md': TASKS,
    'Work/Plan.md': PLAN,
    'Inbox.md': 'Things to sort.\n',
    'Other.md': 'Another note.\n',
  },
  cliAccess: true,
  width: 1280,
  height: 800,
  // The agent connects after the window opened the vault, so the vault's
  // review baseline comes before everything it does.
  opened: async ({ host }) => {
    client = await connectAgent(host);
  },
});

afterAll(async () => {
  await client?.close();
});

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const dot = (page: Page, rel: string) => row(page, rel).getByTestId('review-dot');
const statusLine = (page: Page) => page.getByTestId('agent-status-line');

it('shows what the agent does, marks the notes it changed until they are opened, and what it changed', async () => {
  const { page } = app;
  await openRichNote(page, 'Other.md');
  // The indicator sees the agent's session, so the log is being read.
  await expect.poll(() => page.getByTestId('mcp-indicator').getAttribute('data-state')).toBe('stdio');
  expect(await page.getByTestId('mcp-indicator').getAttribute('aria-label')).toBe('MCP connected · Claude');

  await agent('set_status', { text: 'Tidying the plan' });
  await agent('claim_issue', { path: 'Work/Tasks.md', line: 2, text: 'Tidy the plan' });
  await agent('update_note', { path: 'Work/Plan.md', content: PLAN_AFTER });
  expect(readFileSync(file('Work/Plan.md'), 'utf8')).toBe(PLAN_AFTER);

  // The status line names the agent and what it said it is doing.
  await expect
    .poll(() => statusLine(page).getByTestId('agent-status-text').textContent())
    .toBe('Claude: Tidying the plan');
  expect(await statusLine(page).getByTestId('agent-badge').getAttribute('data-agent-logo')).toBe('claude');

  // The folder holds changed notes; opened, its notes carry their own dots.
  await expect
    .poll(() => dot(page, 'Work').getAttribute('title'))
    .toBe('Holds notes agents changed since you last looked');
  await row(page, 'Work').click();
  await expect
    .poll(() => dot(page, 'Work/Plan.md').getAttribute('title'))
    .toBe('Changed by Claude since you last looked');
  await expect.poll(() => dot(page, 'Work/Tasks.md').count()).toBe(1);
  expect(await dot(page, 'Other.md').count()).toBe(0);
  // The note it is changing carries its badge for a minute.
  expect(await row(page, 'Work/Plan.md').getByTestId('touch-badge').getAttribute('aria-label')).toBe(
    'Claude is changing this note',
  );
  await shot(page, 'agent-review-tree-en-light');

  // The activity window: the notes to review, then the stretch of work.
  await statusLine(page).getByRole('button', { name: 'Agent activity', exact: true }).click();
  const dialog = page.getByTestId('activity-dialog');
  await dialog.waitFor();
  await expect
    .poll(() => dialog.getByTestId('review-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-rel'))))
    .toEqual(['Work/Plan.md', 'Work/Tasks.md']);
  const stretch = dialog.getByTestId('activity-stretch').first();
  await expect.poll(() => stretch.locator('header').innerText()).toContain('Tidying the plan');
  const lines = () => stretch.getByTestId('activity-sentence').allInnerTexts();
  await expect.poll(lines).toContain('Claude edited Plan');
  expect(await lines()).toContain('Claude claimed “Tidy the plan”');
  expect((await lines())[0]).toBe('Claude edited Plan');
  await shot(page, 'agent-activity-en-light');

  // What the edit changed, line by line.
  const edit = stretch.getByTestId('activity-line').filter({ hasText: 'Claude edited Plan' });
  await edit.hover();
  await edit.getByTestId('see-changes').click();
  const change = page.getByTestId('change-dialog');
  await change.waitFor();
  expect(await change.getByTestId('change-title').innerText()).toBe('What Claude changed');
  const rows = await change
    .locator('.change-row')
    .evaluateAll((els) => els.map((e) => [e.getAttribute('data-kind'), e.textContent]));
  expect(rows).toEqual([
    // Three lines of context around the change; the rest folded.
    ['skip', '1 unchanged lines'],
    ['same', ' '],
    ['same', 'Step one.'],
    ['same', ' '],
    ['del', '− Step two, as it was.'],
    ['add', '+ Step two, tidied by the agent.'],
    ['same', ' '],
    ['same', 'Step three.'],
    ['same', ' '],
  ]);
  await shot(page, 'agent-change-en-light');
  await page.keyboard.press('Escape');
  await change.waitFor({ state: 'detached' });
  await dialog.waitFor();

  // Opening a note from the review list clears its dot, and only its own.
  await dialog.getByTestId('review-row').filter({ hasText: 'Plan' }).click();
  await dialog.waitFor({ state: 'detached' });
  await expect
    .poll(() =>
      page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]').getAttribute('data-note-key'),
    )
    .toBe('vault:Work/Plan.md');
  await expect.poll(() => dot(page, 'Work/Plan.md').count()).toBe(0);
  expect(await dot(page, 'Work/Tasks.md').count()).toBe(1);
  expect(await dot(page, 'Work').count()).toBe(1);
  await openRichNote(page, 'Work/Tasks.md');
  await expect.poll(() => dot(page, 'Work/Tasks.md').count()).toBe(0);
  await expect.poll(() => dot(page, 'Work').count()).toBe(0);
  // Seen marks survive a reload of the window.
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(() => row(page, 'Work').count()).toBe(1);
  expect(await dot(page, 'Work').count()).toBe(0);
});

it("opens the change dialog from the mark of an agent's edit in the note on screen, and leaves it no dot", async () => {
  const { page } = app;
  await openRichNote(page, 'Work/Plan.md');
  const seq = Number(await statusLine(page).getAttribute('data-seq'));
  const again = PLAN_AFTER.replace('Step three.', 'Step three, checked.');
  await agent('update_note', { path: 'Work/Plan.md', content: again });
  await expect.poll(() => richEditor(page).innerText()).toContain('Step three, checked.');
  const mark = richEditor(page).locator('.change-mark-agent');
  await expect.poll(() => mark.count()).toBe(1);
  expect(await mark.locator('svg').getAttribute('data-agent-logo')).toBe('claude');
  await mark.click();
  const change = page.getByTestId('change-dialog');
  await change.waitFor();
  expect(await change.locator('.diff-del').allTextContents()).toEqual(['− Step three.']);
  expect(await change.locator('.diff-add').allTextContents()).toEqual(['+ Step three, checked.']);
  await page.keyboard.press('Escape');
  await change.waitFor({ state: 'detached' });
  // Written while on screen: once the poll has taken the write in, nothing to review.
  await expect.poll(async () => Number(await statusLine(page).getAttribute('data-seq'))).toBeGreaterThan(seq);
  expect(await dot(page, 'Work/Plan.md').count()).toBe(0);
});

it('follows the agent to the notes it edits once asked to, and stops when asked', async () => {
  const { page } = app;
  await openRichNote(page, 'Other.md');
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('Follow agents');
  await page.locator('[data-testid="palette-row"][data-row-id="follow-agents"]').click();
  await expect.poll(() => toastTexts(page)).toContain('Following agents: the notes they edit open as they edit them');
  expect(await page.evaluate(() => localStorage.getItem('vaskel:followAgents'))).toBe('1');

  await agent('update_note', { path: 'Inbox.md', content: 'Things to sort.\n\nSorted one.\n' });
  const shownKey = () =>
    page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]').getAttribute('data-note-key');
  await expect.poll(shownKey).toBe('vault:Inbox.md');
  await expect.poll(() => richEditor(page).innerText()).toContain('Sorted one.');
  await expect.poll(() => dot(page, 'Inbox.md').count()).toBe(0);

  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('Follow agents');
  await page.locator('[data-testid="palette-row"][data-row-id="follow-agents"]').click();
  await expect.poll(() => toastTexts(page)).toContain('Stopped following agents');
  await agent('update_note', { path: 'Other.md', content: 'Another note, edited.\n' });
  await expect.poll(() => dot(page, 'Other.md').count()).toBe(1);
  expect(await shownKey()).toBe('vault:Inbox.md');
});

it('shows the activity window and the change dialog in both themes and both languages', async () => {
  const { page } = app;
  await inEachLook(app, async (tag, theme) => {
    await page.keyboard.press('Control+k');
    await page.getByTestId('palette-input').fill('');
    await page.locator('[data-testid="palette-row"][data-row-id="agent-activity"]').click();
    const dialog = page.getByTestId('activity-dialog');
    await dialog.waitFor();
    await expect.poll(() => dialog.getByTestId('activity-line').count()).toBeGreaterThan(3);
    await shot(page, `agent-activity-${tag}-${theme}`);
    const edit = dialog
      .getByTestId('activity-line')
      .filter({ has: page.getByTestId('see-changes') })
      .first();
    await edit.hover();
    await edit.getByTestId('see-changes').click();
    await page.getByTestId('change-dialog').waitFor();
    await shot(page, `agent-change-${tag}-${theme}`);
    await page.keyboard.press('Escape');
    await page.getByTestId('change-dialog').waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });
});
