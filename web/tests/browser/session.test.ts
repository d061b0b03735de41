// The session of a vault comes back at the next start: its tabs, its split
// and its view. A note whose opening was cut short by a crash stays closed
// and the window says so.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { mainWindow, openMain, row, shot } from './support';

const app = mainWindow({
  vault: {
    'Alpha.md': '# Alpha\n\nfirst\n',
    'Beta.md': 'second\n',
    'Gamma.md': 'third\n',
    'Projects/Delta.md': 'fourth\n',
  },
  width: 1440,
  height: 860,
  open: false,
});

const tabKeys = () =>
  app.page.locator('[role="tab"]').evaluateAll((tabs) => tabs.map((t) => t.getAttribute('data-tab')));
const shownPanes = () =>
  app.page.locator('[data-pane][data-shown="true"]').evaluateAll((p) => p.map((x) => x.getAttribute('data-pane')));
const activeTab = () => app.page.locator('[role="tab"][aria-selected="true"]').getAttribute('data-tab');
// The panes released their crash guards: no note is being opened, so a
// reload now is no crash.
const settled = () => expect.poll(() => existsSync(join(app.host.configDir, 'opening.json'))).toBe(false);
const stored = () => app.page.evaluate((root) => localStorage.getItem(`vaskel:session:${root}`), app.host.vault!);

it('brings back three tabs, two of them split, after a reload', async () => {
  const { page } = app;
  await openMain(page, app.host);
  await row(page, 'Alpha.md').click();
  await row(page, 'Beta.md').click();
  await row(page, 'Gamma.md').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Open to the side' }).click();
  await expect.poll(shownPanes).toEqual(['vault:Beta.md', 'vault:Gamma.md']);
  await expect.poll(tabKeys).toEqual(['vault:Alpha.md', 'vault:Beta.md', 'vault:Gamma.md']);
  await expect.poll(activeTab).toBe('vault:Beta.md');
  // The debounced save has written the split.
  await expect.poll(async () => JSON.parse((await stored()) ?? '{}').panes?.split?.panes?.length ?? 0).toBe(2);
  await shot(page, 'session-split-before-reload');

  await settled();
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(tabKeys).toEqual(['vault:Alpha.md', 'vault:Beta.md', 'vault:Gamma.md']);
  await expect.poll(shownPanes).toEqual(['vault:Beta.md', 'vault:Gamma.md']);
  await expect.poll(activeTab).toBe('vault:Beta.md');
  await shot(page, 'session-split-restored');
});

it('leaves closed a note whose opening crashed and says so', async () => {
  const { page } = app;
  // As if the program died while the pane was opening Beta.
  await expect.poll(async () => JSON.parse((await stored()) ?? '{}').tabs?.length ?? 0).toBe(3);
  await settled();
  await app.host.invoke('set_opening_notes', { keys: [`${app.host.vault}\nvault:Beta.md`] });
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(() => page.getByText('“Beta” was left closed').count()).toBe(1);
  await expect
    .poll(() =>
      page.getByText("Vaskel quit while opening it last time, so it wasn't reopened.", { exact: false }).count(),
    )
    .toBe(1);
  await expect.poll(tabKeys).toEqual(['vault:Alpha.md', 'vault:Gamma.md']);
  // Beta was the view: the first remaining tab is shown, without a split.
  await expect.poll(activeTab).toBe('vault:Alpha.md');
  await expect.poll(shownPanes).toEqual(['vault:Alpha.md']);
  await shot(page, 'session-left-closed');

  // The warning is not repeated at the next start.
  await settled();
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(tabKeys).toEqual(['vault:Alpha.md', 'vault:Gamma.md']);
  expect(await page.getByText('was left closed', { exact: false }).count()).toBe(0);
});

it('keeps the stored session when the page goes away while it is being restored', async () => {
  const { page } = app;
  const before = await stored();
  expect(JSON.parse(before ?? '{}').tabs).toHaveLength(2);
  // Holds the restore's first call, and leaves the page while it waits.
  await settled();
  let hold = true;
  await page.route('**/invoke/take_crashed_notes*', async (route) => {
    if (hold) hold = false;
    else await route.continue();
  });
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(() => hold).toBe(false);
  await page.goto(app.host.url);
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(tabKeys).toEqual(['vault:Alpha.md', 'vault:Gamma.md']);
  await page.unrouteAll({ behavior: 'ignoreErrors' });
});

// A reload while a note is still being opened is no crash: the tab comes
// back and nothing is said.
it('keeps a note that was still opening when the page was reloaded', async () => {
  const { page } = app;
  await settled();
  const opening = join(app.host.configDir, 'opening.json');
  await row(page, 'Beta.md').click();
  await expect
    .poll(() => existsSync(opening) && readFileSync(opening, 'utf8').includes('vault:Beta.md'), { interval: 5 })
    .toBe(true);
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(tabKeys).toContain('vault:Beta.md');
  await expect.poll(activeTab).toBe('vault:Beta.md');
  await page.waitForTimeout(1000);
  expect(await page.getByText('was left closed', { exact: false }).count()).toBe(0);
});
