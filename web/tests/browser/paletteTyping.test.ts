// The palette and the search panel on the generated 10,000-note vault:
// typing fast, answers to the earlier texts come back while later keys are
// typed, and the list ends with the hits of the last text, in the back
// end's order; a title word and Enter open the note; a full search counts
// what the back end counts, and a line opens its note at that block.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { generatedHome } from './bigVault';
import {
  currentPane,
  distDir,
  launchBrowser,
  openMain,
  richEditor,
  shot,
  startDevhost,
  type Browser,
  type DevHost,
} from './support';

let host: DevHost;
let browser: Browser;

beforeAll(async () => {
  host = await startDevhost({ web: distDir, vault: true, home: generatedHome(10_000) });
  browser = await launchBrowser({ width: 1280, height: 800 });
  await openMain(browser.page, host);
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

const noteRows = () => browser.page.locator('[data-testid="palette-row"][data-row-id^="note:"]');

it('ends with the results of the last text, never an earlier one', async () => {
  const { page } = browser;
  let sent = 0;
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/invoke/search_notes') sent++;
  });
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').waitFor();
  // Key gaps around the palette's pause, so that several searches are on
  // their way at once and their answers may cross.
  const text = 'signal careful';
  for (const [i, ch] of [...text].entries())
    await page.keyboard.type(ch, { delay: 0 }).then(() => page.waitForTimeout(i % 2 ? 40 : 140));
  const want = (await host.invoke<{ rel: string }[]>('search_notes', { query: text, limit: 12 })).map(
    (h) => `note:${h.rel}`,
  );
  expect(want.length).toBeGreaterThan(0);
  await expect.poll(() => noteRows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row-id')))).toEqual(want);
  expect(sent).toBeGreaterThan(3);
  // Nothing late replaces them.
  await page.waitForTimeout(800);
  expect(await noteRows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row-id')))).toEqual(want);
  await shot(page, 'palette-10k');
});

it('a title word and Enter open the note', async () => {
  const { page } = browser;
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+k');
  await page.getByTestId('palette-input').fill('vector server');
  const first = (
    await host.invoke<{ rel: string; titleMatch: boolean }[]>('search_notes', { query: 'vector server', limit: 12 })
  )[0];
  expect(first.titleMatch).toBe(true);
  await expect.poll(() => noteRows().first().getAttribute('data-row-id')).toBe(`note:${first.rel}`);
  await page.keyboard.press('Enter');
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe(`vault:${first.rel}`);
});

it('a full search counts lines and notes as the back end does, and a line opens its note with the block flashed', async () => {
  const { page } = browser;
  const query = 'signal careful';
  const res = await host.invoke<{
    totalLines: number;
    totalNotes: number;
    notes: { rel: string; lines: { text: string }[] }[];
  }>('search_vault', { query, folder: null, tag: null });
  await page.keyboard.press('Control+Shift+k');
  await page.getByTestId('search-input').fill(query);
  await expect
    .poll(() => page.getByTestId('search-summary').textContent())
    .toMatch(new RegExp(`^${res.totalLines} lines in ${res.totalNotes} notes`));
  expect(res.totalNotes).toBeGreaterThan(1);
  await shot(page, 'search-panel-10k');
  await page.locator(`[data-hit-note="${res.notes[1].rel}"] + [data-hit-line]`).click();
  await expect.poll(() => currentPane(page).getAttribute('data-note-key')).toBe(`vault:${res.notes[1].rel}`);
  await expect.poll(() => richEditor(page).locator('.reveal-flash').count()).toBe(1);
});
