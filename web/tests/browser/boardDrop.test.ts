// A card dropped on the board lands where the pointer was let go, even when
// the page has not drawn the pointer's last moves yet: the moves and the
// release reach the page together, as they do on a busy machine.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { center, mainWindow, row } from './support';

const TASKS = ['# Tasks', '', '- [ ] Water the roses !high', '- [ ] Prune the hedge', '- [/] Paint the shed', ''].join(
  '\n',
);

const app = mainWindow({ vault: { 'Garden/.vaskel-project': '', 'Garden/Tasks.md': TASKS }, width: 1280, height: 800 });

const disk = () => readFileSync(join(app.host.vault!, 'notes', 'Garden', 'Tasks.md'), 'utf8');
const view = (page: Page) => page.locator('[data-view="projects"]');
const cardOf = (page: Page, title: string) => view(page).getByTestId('issue-card').filter({ hasText: title });
const columnList = (page: Page, status: string) =>
  view(page).locator(`[data-testid="board-column"][data-status="${status}"] [role="list"]`);

// Sends the first `drawn` moves and lets the page draw them, then the rest
// of the way and the release in one go, none waiting for the page. With
// none drawn, the drag starts in moves the page has not drawn either.
async function dragInOneGo(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, drawn: number) {
  const at = (i: number) => ({ x: from.x + ((to.x - from.x) * i) / 12, y: from.y + ((to.y - from.y) * i) / 12 });
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= drawn; i++) await page.mouse.move(at(i).x, at(i).y);
  if (drawn > 0) await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30))));
  const cdp = await page.context().newCDPSession(page);
  const sent: Promise<unknown>[] = [];
  for (let i = drawn + 1; i <= 12; i++)
    sent.push(cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...at(i), button: 'left', buttons: 1 }));
  sent.push(
    cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...to, button: 'left', buttons: 0, clickCount: 1 }),
  );
  await Promise.all(sent);
  await cdp.detach();
}

it.each([
  ['after the start of the drag was drawn', 2],
  ['from the press on', 0],
])(
  'drops a card where the pointer is let go, on a column and on another card, with the moves in one go %s',
  async (_, drawn) => {
    const { page } = app;
    if ((await view(page).count()) === 0) {
      await row(page, 'Garden').click({ button: 'right' });
      await page.getByRole('menuitem', { name: "Show this project's tasks" }).click();
      await view(page).getByTestId('tasks-mode').locator('[data-value="board"]').click();
    }
    await cardOf(page, 'Water the roses').waitFor();
    for (let round = 0; round < 3; round++) {
      await dragInOneGo(
        page,
        await center(page, cardOf(page, 'Water the roses')),
        await center(page, columnList(page, 'doing')),
        drawn,
      );
      await expect.poll(() => disk()).toContain('- [/] Water the roses !high');
      await expect
        .poll(() => columnList(page, 'doing').getByTestId('issue-title').allInnerTexts())
        .toContain('Water the roses');
      // Back onto a todo card: todo again, and the line stays where it is.
      await dragInOneGo(
        page,
        await center(page, cardOf(page, 'Water the roses')),
        await center(page, cardOf(page, 'Prune the hedge')),
        drawn,
      );
      await expect.poll(() => disk()).toContain('- [ ] Water the roses !high');
      await expect
        .poll(() => columnList(page, 'todo').getByTestId('issue-title').allInnerTexts())
        .toEqual(['Water the roses', 'Prune the hedge']);
    }
    // The drops opened nothing.
    expect(await page.locator('[data-pane][data-current="true"] [data-view="projects"]').count()).toBe(1);
  },
);

it('opens a task with a press let go where it was, after the drops', async () => {
  const { page } = app;
  // Past the moment after a drop in which a click is the drop's own.
  await page.waitForTimeout(300);
  await cardOf(page, 'Paint the shed').click({ position: { x: 8, y: 8 } });
  await page.locator('[data-pane][data-current="true"]').getByTestId('note-pane').waitFor();
});
