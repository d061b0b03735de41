// Linked and unlinked mentions and link previews against the real back
// end: counts, snippets drawn as text, linking a mention into the other
// note (and the notice when its line changed), the preview of a link.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { currentPane, mainWindow, openRichNote, richEditor, shot, toastTexts } from './support';

const ATTACK = '<img src=x onerror="window.pwned=1">';

const app = mainWindow({
  vault: {
    'Garden.md': '# Garden\n\nSoil and seeds.\n',
    'Water.md':
      'Water the [[Garden]] daily.\n\nThe [garden](Garden.md) needs sun, see [the site](https://example.com), [odd](Odd.md) and [the week](Jobs/Weekly.md).\n',
    'Jobs/Weekly.md': '- [x] see [[Garden|the plan]]\n',
    'Compost.md': `Compost for [Garden](Garden.md) ${ATTACK} ${'and rich soil, turned every week '.repeat(12)}\n`,
    'Walk.md': 'I walked through the garden today.\n',
    'Party.md': 'A garden party next week.\n',
    'Odd.md': `# Odd\n\n${ATTACK}\n\n![up](../../../etc/passwd.png)\n`,
  },
  width: 1280,
  height: 800,
});

const disk = (rel: string) => readFileSync(join(app.host.vault!, 'notes', rel), 'utf8');

it('counts the linking notes, shows ×2 for a note linking twice and draws snippets as text', async () => {
  const { page } = app;
  await openRichNote(page, 'Garden.md');
  const pill = currentPane(page).getByTestId('mentions-pill');
  await expect.poll(() => pill.textContent()).toBe('3 linked mentions');
  const linked = currentPane(page).getByTestId('linked-mentions');
  await expect
    .poll(() => linked.locator('[data-mention-note="Water.md"] [data-testid="mention-count"]').textContent())
    .toBe('×2');
  // A done task with an aliased wiki link: no checkbox, the alias marked.
  const weekly = linked.locator('[data-mention-note="Jobs/Weekly.md"] + button');
  await expect.poll(() => weekly.textContent()).toBe('see the plan');
  expect(await weekly.locator('mark').textContent()).toBe('the plan');
  // HTML in another note is text here, never an element.
  await expect.poll(() => linked.getByText(ATTACK, { exact: false }).count()).toBe(1);
  expect(await linked.locator('img').count()).toBe(0);
  expect(await page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
  // A long linking line shows two lines of itself at most.
  const compost = linked.locator('[data-mention-note="Compost.md"] + button');
  const lineHeight = await compost.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
  expect(await compost.evaluate((el) => el.clientHeight)).toBeLessThanOrEqual(2 * lineHeight + 8);
  await pill.click();
  await shot(page, 'mentions-linked');
});

it('links an unlinked mention into the other note and lists the rest', async () => {
  const { page } = app;
  const section = currentPane(page).getByTestId('unlinked-mentions');
  await section.getByRole('button', { name: 'Unlinked mentions' }).click();
  const lines = section.getByTestId('mention-line');
  await expect
    .poll(() => lines.allTextContents())
    .toEqual(['A garden party next week.', 'I walked through the garden today.']);
  await shot(page, 'mentions-unlinked');
  await lines.filter({ hasText: 'walked' }).hover();
  await section.locator('[data-testid="mention-link"]').nth(1).click();
  await expect.poll(() => disk('Walk.md')).toBe('I walked through the [garden](Garden.md) today.\n');
  await expect.poll(() => toastTexts(page)).toContain('Linked in “Walk”');
  await expect.poll(() => currentPane(page).getByTestId('mentions-pill').textContent()).toBe('4 linked mentions');
  await expect.poll(() => lines.allTextContents()).toEqual(['A garden party next week.']);
  // A change from outside shows in the open list.
  writeFileSync(join(app.host.vault!, 'notes', 'Party.md'), 'A garden party, moved to Friday.\n');
  await expect.poll(() => lines.allTextContents()).toEqual(['A garden party, moved to Friday.']);
});

it('previews a note link after a pause, never a web link, drawn as text and without leaving the vault', async () => {
  const { page } = app;
  await openRichNote(page, 'Water.md');
  const preview = page.getByTestId('link-preview');
  await richEditor(page).locator('a', { hasText: 'the site' }).hover();
  await page.waitForTimeout(700);
  expect(await preview.count()).toBe(0);

  const started = Date.now();
  await richEditor(page).locator('a', { hasText: 'odd' }).hover();
  await preview.waitFor();
  expect(Date.now() - started).toBeGreaterThanOrEqual(300);
  expect(await preview.getAttribute('data-rel')).toBe('Odd.md');
  // The note's miniature page, its "# Odd" left out as the title says it.
  expect(await preview.getByTestId('preview-title').textContent()).toBe('Odd');
  expect(await preview.locator('p', { hasText: /^Odd$/ }).count()).toBe(1);
  // The note's <img> line is read as an image of the vault, its handler
  // never an attribute; the path that climbs out of the vault loads
  // nothing, and "x" is no file: two blank blocks in the end.
  const attributes = await preview
    .locator('img')
    .evaluateAll((els) => els.map((e) => [e.getAttribute('src'), e.getAttribute('onerror')]));
  for (const [src, onerror] of attributes) {
    expect(onerror).toBeNull();
    expect(src).not.toContain('passwd');
  }
  await expect.poll(() => preview.locator('img').count()).toBe(0);
  expect(await page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
  await shot(page, 'link-preview');
  await page.mouse.move(5, 400);
  await expect.poll(() => preview.count()).toBe(0);
  // A note in a folder: the folder above its page, its task drawn as a box.
  await richEditor(page).locator('a', { hasText: 'the week' }).hover();
  await expect.poll(() => preview.getAttribute('data-rel')).toBe('Jobs/Weekly.md');
  expect(await preview.locator('.link-preview-path').textContent()).toBe('Jobs');
  await expect.poll(() => preview.textContent()).toContain('see the plan');
  await shot(page, 'link-preview-folder');
});
