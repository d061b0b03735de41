// The outline rail and the status line of the note pane against the real
// back end: a tick jumps to its heading, the caret's line and column, and
// the word count in English and in Chinese.
import { expect, it } from 'vitest';
import { caretAtEnd, currentPane, inEachLook, mainWindow, openRichNote, richEditor, shot } from './support';

const filler = (n: number) =>
  Array.from({ length: n }, (_, i) => `Paragraph ${i} of filler text that takes some room on the page.`).join('\n\n');

const app = mainWindow({
  vault: {
    'Long.md': `# Start\n\n${filler(12)}\n\n## Middle part\n\n${filler(12)}\n\n### Deep end\n\n${filler(12)}\n`,
    'Mixed.md': '汉字 word\n',
    'Many.md': Array.from({ length: 200 }, (_, i) => `## Heading ${i + 1}\n\nText under heading ${i + 1}.\n`).join(
      '\n',
    ),
    'Lines.md': 'one  \ntwo  \nthree\n\nfour  \nfive\n',
  },
  width: 1280,
  height: 800,
});

it('a tick of the rail jumps to its heading and marks it current', async () => {
  const { page } = app;
  await openRichNote(page, 'Long.md');
  const rail = page.getByRole('navigation', { name: 'Article outline' });
  await expect.poll(() => rail.getByRole('button').count()).toBe(3);
  const deep = rail.getByRole('button', { name: 'Jump to Deep end' });
  await deep.hover();
  await expect.poll(() => rail.locator('.outline-card-text').textContent()).toBe('Deep end');
  await shot(page, 'outline-rail-hover');
  await deep.click();
  const heading = richEditor(page).locator('h3', { hasText: 'Deep end' });
  await expect
    .poll(async () => {
      const [h, pane] = await Promise.all([heading.boundingBox(), currentPane(page).boundingBox()]);
      return Math.round(h!.y - pane!.y);
    })
    .toBe(24);
  await expect.poll(() => deep.getAttribute('aria-current')).toBe('location');
  // Scrolling back to the top makes the first heading current again.
  await currentPane(page).evaluate((el) => (el.scrollTop = 0));
  await expect
    .poll(() => rail.getByRole('button', { name: 'Jump to Start' }).getAttribute('aria-current'))
    .toBe('location');
});

it('shows the caret line of the rich document, hard breaks counted', async () => {
  const { page } = app;
  await openRichNote(page, 'Lines.md');
  await caretAtEnd(page, 'four');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
  await expect.poll(() => page.getByTestId('caret-position').textContent()).toBe('Ln 5, Col 5');
});

it('counts words per language: Han characters one each in Chinese', async () => {
  const {
    page,
    browser: { context },
  } = app;
  await openRichNote(page, 'Mixed.md');
  await expect.poll(() => page.getByTestId('word-count').textContent()).toBe('2 words');
  await shot(page, 'status-line-en');
  const settings = await context.newPage();
  await settings.goto(new URL('/?window=settings', app.host.url).toString());
  await settings.locator('[data-window="settings"]').waitFor();
  await settings.getByRole('radio', { name: '简体中文' }).click();
  await expect.poll(() => page.getByTestId('word-count').textContent()).toBe('3 字');
  await shot(page, 'status-line-zh');
  await settings.getByRole('radio', { name: 'English' }).click();
  await expect.poll(() => page.getByTestId('word-count').textContent()).toBe('2 words');
  await settings.close();
});

it("with 200 headings the rail stays inside the pane and leaves its header's note menu free", async () => {
  const { page } = app;
  await openRichNote(page, 'Many.md');
  const rail = page.getByRole('navigation', { name: 'Article outline' });
  await expect.poll(() => rail.getByRole('button').count()).toBe(200);
  const actions = page.getByTestId('note-actions').first();
  const [railBox, button, pane] = await Promise.all([
    rail.boundingBox(),
    actions.boundingBox(),
    currentPane(page).boundingBox(),
  ]);
  expect(railBox!.y).toBeGreaterThanOrEqual(pane!.y);
  expect(railBox!.y + railBox!.height).toBeLessThanOrEqual(pane!.y + pane!.height);
  expect(railBox!.y).toBeGreaterThanOrEqual(button!.y + button!.height);
  // A click on the note menu opens it: nothing lies over it.
  await actions.click();
  await page.getByRole('menuitem', { name: 'Export as Markdown' }).waitFor();
  await page.keyboard.press('Escape');
  // The last heading's tick is in reach: the ticks scroll.
  const last = rail.getByRole('button', { name: 'Jump to Heading 200' });
  await last.scrollIntoViewIfNeeded();
  await last.click();
  await expect.poll(() => last.getAttribute('aria-current')).toBe('location');
  await inEachLook(app, async (tag, theme) => {
    await openRichNote(page, 'Many.md');
    await page.getByTestId('outline-rail').getByRole('button').nth(2).hover();
    await shot(page, `outline-many-${tag}-${theme}`);
  });
});
