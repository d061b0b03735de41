// Change marks after an agent's write, end to end: a real `vaskel mcp`
// process, driven by the official MCP SDK client, rewrites paragraph 2 of
// the note the window shows; the note reloads and only that block carries
// the mark, whose button names the agent. An edit by another program
// reloads without marks.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Client } from '@modelcontextprotocol/sdk/client/index.js';
import type { Page } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';
import { mainWindow, richEditor as editor, openRichNote as openNote, connectAgent, shot } from './support';

const NOTE = 'Paragraph one stays.\n\nParagraph two, before the agent.\n\nParagraph three stays.\n';

let client: Client | null = null;

const app = mainWindow({
  vault: { 'Agent.md': NOTE, 'Other.md': 'Other one.\n\nOther two.\n' },
  cliAccess: true,
  width: 1280,
  height: 800,
  started: async (host) => {
    client = await connectAgent(host);
  },
});

afterAll(async () => {
  await client?.close();
});

const file = (rel: string) => join(app.host.vault!, 'notes', rel);
const markedBlocks = (page: Page) => editor(page).locator('> .change-mark').allInnerTexts();

it("after an agent's write to paragraph 2, only paragraph 2 is marked", async () => {
  const { page } = app;
  await openNote(page, 'Agent.md');
  await editor(page).locator('p', { hasText: 'Paragraph one' }).click();
  const after = NOTE.replace('Paragraph two, before the agent.', 'Paragraph two, as the agent wrote it.');
  const result = await client!.callTool({ name: 'update_note', arguments: { path: 'Agent.md', content: after } });
  expect(result.isError ?? false, JSON.stringify(result.content)).toBe(false);
  expect(readFileSync(file('Agent.md'), 'utf8')).toBe(after);

  await expect.poll(() => editor(page).innerText()).toContain('as the agent wrote it');
  await expect.poll(() => markedBlocks(page)).toEqual(['Paragraph two, as the agent wrote it.']);
  const button = editor(page).locator('.change-mark-agent');
  expect(await button.count()).toBe(1);
  expect(await button.getAttribute('title')).toMatch(/ changed this — click to see what$/);
  expect(await button.getAttribute('title')).not.toBe('Another app changed this — click to see what');
  // The button stands left of the marked paragraph, level with its first line.
  const block = editor(page).locator('> .change-mark');
  const line = await block.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
  await expect
    .poll(async () => {
      const [b, p] = await Promise.all([button.boundingBox(), block.boundingBox()]);
      return b!.x + b!.width < p!.x && Math.abs(b!.y + b!.height / 2 - (p!.y + line / 2)) <= 2;
    })
    .toBe(true);
  await shot(page, 'agent-marks-en-light');

  // A click on the button opens the change dialog on that note's record.
  await button.click();
  const change = page.getByTestId('change-dialog');
  await change.waitFor();
  expect(await change.getAttribute('data-rel')).toBe('Agent.md');
  expect(await change.locator('.diff-del').allTextContents()).toEqual(['− Paragraph two, before the agent.']);
  expect(await change.locator('.diff-add').allTextContents()).toEqual(['+ Paragraph two, as the agent wrote it.']);
  await page.keyboard.press('Escape');
  await change.waitFor({ state: 'detached' });
  // Reloading saved nothing back.
  await page.waitForTimeout(700);
  expect(readFileSync(file('Agent.md'), 'utf8')).toBe(after);
});

it('an edit by another program reloads without marks', async () => {
  const { page } = app;
  await openNote(page, 'Other.md');
  writeFileSync(file('Other.md'), 'Other one.\n\nOther two, from outside.\n');
  await expect.poll(() => editor(page).innerText()).toContain('from outside');
  await page.waitForTimeout(300);
  expect(await markedBlocks(page)).toEqual([]);
  expect(await editor(page).locator('.change-mark-agent').count()).toBe(0);
});
