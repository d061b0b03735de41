// A card's hover-only parts: the preview button is in every card with its
// name, and its icon is drawn by the time the pointer or the focus shows it.
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { mainWindow, row } from './support';

const TASKS = ['# Tasks', '', '- [ ] Water the roses !high', '- [ ] Prune the hedge', ''].join('\n');

const app = mainWindow({ vault: { 'Garden/.vaskel-project': '', 'Garden/Tasks.md': TASKS }, width: 1280, height: 800 });

const view = (page: Page) => page.locator('[data-view="projects"]');
const cardOf = (page: Page, title: string) => view(page).getByTestId('issue-card').filter({ hasText: title });

// Whether the card's preview button is seen, and whether it has its icon,
// in the frame after the event that showed it.
const preview = (page: Page, title: string) =>
  cardOf(page, title)
    .getByTestId('issue-preview')
    .evaluate(
      (b) =>
        new Promise<{ shown: boolean; icon: boolean }>((done) =>
          requestAnimationFrame(() =>
            done({ shown: getComputedStyle(b).opacity === '1', icon: !!b.querySelector('svg') }),
          ),
        ),
    );

it('draws the preview icon of a card under the pointer or the focus, and names its parts as before', async () => {
  const { page } = app;
  await row(page, 'Garden').click({ button: 'right' });
  await page.getByRole('menuitem', { name: "Show this project's tasks" }).click();
  await view(page).getByTestId('tasks-mode').locator('[data-value="board"]').click();
  await cardOf(page, 'Prune the hedge').waitFor();
  await page.mouse.move(1, 1);
  expect(await preview(page, 'Water the roses')).toEqual({ shown: false, icon: false });
  // Named for screen readers whether or not it is drawn yet.
  await expect
    .poll(() =>
      cardOf(page, 'Water the roses')
        .getByRole('button', { name: /beside the list/ })
        .count(),
    )
    .toBe(1);
  expect(await cardOf(page, 'Water the roses').getByRole('img', { name: 'High' }).count()).toBe(1);

  await cardOf(page, 'Water the roses').hover();
  expect(await preview(page, 'Water the roses')).toEqual({ shown: true, icon: true });

  await page.mouse.move(1, 1);
  await cardOf(page, 'Prune the hedge').getByTestId('issue-open').focus();
  expect(await preview(page, 'Prune the hedge')).toEqual({ shown: true, icon: true });
});
