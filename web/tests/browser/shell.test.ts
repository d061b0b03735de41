// The window shell: the start panel, the sidebar's toggle and width, focus
// mode and the shortcut bar.
import { expect, it } from 'vitest';
import { inEachLook, mainWindow, row, shot } from './support';

const app = mainWindow({
  vault: { 'Letters.md': 'Dear you,\n', 'Plans.md': 'Soon.\n' },
  width: 1200,
  height: 780,
});

const hints = () => app.page.getByTestId('shortcut-bar').locator('li').allTextContents();
const sidebarWidth = () => app.page.locator('aside').evaluate((el) => Math.round(el.getBoundingClientRect().width));

it('shows the start panel with nothing open, and the hints of what is shown', async () => {
  const { page } = app;
  await page.getByTestId('start-panel').waitFor();
  await expect
    .poll(hints)
    .toEqual(['CtrlKCommand palette', 'CtrlNNew note', "CtrlJToday's note", 'CtrlOOpen Markdown file']);
  await shot(page, 'start-panel-en-light');
  await row(page, 'Letters.md').click();
  await expect.poll(() => page.getByTestId('start-panel').count()).toBe(0);
  await expect.poll(async () => (await hints()).length).toBe(7);
  // ⌘W closes the tab and brings the start panel back.
  await page.keyboard.press('Control+w');
  await page.getByTestId('start-panel').waitFor();
});

// The start panel's four buttons each hold their label on one line, uncut,
// so they share one height; the notifications' region is named in the
// interface's language.
it("draws the start panel's buttons alike and names the notifications in each language", async () => {
  const { page } = app;
  await inEachLook(app, async (tag, theme) => {
    const panel = page.getByTestId('start-panel');
    await panel.waitFor();
    const buttons = await panel.locator('button').evaluateAll((els) =>
      els.map((b) => {
        const label = b.querySelector('[data-testid="start-action-label"]') as HTMLElement;
        return {
          height: Math.round(b.getBoundingClientRect().height),
          lines: Math.round(label.getBoundingClientRect().height / parseFloat(getComputedStyle(label).lineHeight)),
          cut: label.scrollWidth > label.clientWidth,
          text: label.textContent,
        };
      }),
    );
    expect(buttons).toHaveLength(4);
    for (const b of buttons) expect(b).toEqual({ height: buttons[0].height, lines: 1, cut: false, text: b.text });
    const region = await page.locator('section[aria-label]').first().getAttribute('aria-label');
    expect(region?.startsWith(tag === 'zh' ? '通知' : 'Notifications')).toBe(true);
    await shot(page, `start-panel-${tag}-${theme}`);
  });
});

it('hides and shows the sidebar with Ctrl+\\ and the round toggle', async () => {
  const { page } = app;
  await page.keyboard.press('Control+\\');
  await expect.poll(sidebarWidth).toBe(0);
  await page.getByTestId('sidebar-toggle').click();
  await expect.poll(sidebarWidth).toBe(240);
});

it('resizes the sidebar from the keyboard, stores it, and a double click resets it', async () => {
  const { page } = app;
  const handle = page.getByTestId('sidebar-resize');
  await handle.focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await expect.poll(sidebarWidth).toBe(272);
  expect(await page.evaluate(() => localStorage.getItem('vaskel.sidebarWidth'))).toBe('272');
  await handle.dblclick({ position: { x: 4, y: 80 } });
  await expect.poll(sidebarWidth).toBe(240);
  expect(await page.evaluate(() => localStorage.getItem('vaskel.sidebarWidth'))).toBeNull();
  // Dragging stores only the final width.
  const box = (await handle.boundingBox())!;
  await page.mouse.move(box.x + 4, box.y + 80);
  await page.mouse.down();
  await page.mouse.move(box.x + 40, box.y + 80, { steps: 4 });
  expect(await page.evaluate(() => localStorage.getItem('vaskel.sidebarWidth'))).toBeNull();
  await page.mouse.move(box.x + 64, box.y + 80, { steps: 4 });
  await page.mouse.up();
  await expect.poll(sidebarWidth).toBe(300);
  expect(await page.evaluate(() => localStorage.getItem('vaskel.sidebarWidth'))).toBe('300');
  await handle.dblclick({ position: { x: 4, y: 80 } });
  // A stored width the window cannot hold is shown clamped.
  await page.evaluate(() => localStorage.setItem('vaskel.sidebarWidth', '1000'));
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await expect.poll(sidebarWidth).toBe(480);
  await page.setViewportSize({ width: 1000, height: 780 });
  await expect.poll(sidebarWidth).toBe(450);
  await page.setViewportSize({ width: 1200, height: 780 });
  await page.getByTestId('sidebar-resize').dblclick({ position: { x: 4, y: 80 } });
});

it('focus mode hides the sidebar and the shortcut bar and gives them back', async () => {
  const { page } = app;
  await row(page, 'Plans.md').click();
  await page.keyboard.press('Control+Shift+f');
  await expect.poll(() => page.getByText('Focus mode on · Ctrl+Shift+F to exit').count()).toBe(1);
  await expect.poll(sidebarWidth).toBe(0);
  expect(await page.getByTestId('shortcut-bar').count()).toBe(0);
  expect(await page.getByTestId('sidebar-toggle').count()).toBe(0);
  await shot(page, 'focus-mode');
  await page.keyboard.press('Control+Shift+f');
  await expect.poll(sidebarWidth).toBe(240);
  await expect.poll(() => page.getByTestId('shortcut-bar').count()).toBe(1);
  // Hidden by hand before focus mode, the sidebar stays hidden after it.
  await page.keyboard.press('Control+\\');
  await page.keyboard.press('Control+Shift+f');
  await page.keyboard.press('Control+Shift+f');
  await expect.poll(() => page.getByTestId('app-shell').getAttribute('data-focus-mode')).toBe('off');
  await expect.poll(sidebarWidth).toBe(0);
  await page.keyboard.press('Control+\\');
});
