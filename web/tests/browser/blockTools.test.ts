// Block tools, code, diagrams and formulas in the note pane against the real
// back end: what each shows, and that the file holds what was typed (or,
// for a resize, the width) and nothing else.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import {
  caretAtEnd as caretAfter,
  inEachLook,
  mainWindow,
  openRichNote as openNote,
  png,
  richEditor as editor,
  shot,
} from './support';

const CODE = [
  '# Code',
  '',
  '```TS',
  'interface Point { x: number }',
  'const answer: number = 42;',
  '```',
  '',
  '```mermaid',
  'graph LR',
  '  A[Draft] --> B{Review}',
  '  B --> C[Publish]',
  '```',
  '',
  'Area: $x^2$, costs $5 and $6.',
  '',
  '$$',
  '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
  '$$',
  '',
  'Last line.',
  '',
].join('\n');
const CALLOUTS =
  '# Callouts\n\n> [!TIP]\n> Save often.\n\n> [!faq] Why plain text?\n> Files outlive apps.\n\n> [!warning]- Careful\n> The stove is hot.\n\n> [!bug]\n> Crashes on start.\n\nAfter the callouts.\n';
const FOOTNOTES = 'Claim A[^1] and claim B[^3].\n\n[^1]: First source\n\n[^3]: Third source\n';
const LIST = '# List\n\n- one\n- two\n- three\n';
const TABLE = '| Day | Place |\n|---|---|\n| Sat | Harbour |\n\nAfter.\n';

const app = mainWindow({
  vault: {
    'Code.md': CODE,
    'Callouts.md': CALLOUTS,
    'Footnotes.md': FOOTNOTES,
    'List.md': LIST,
    'Table.md': TABLE,
    'Plus.md': 'First.\n\nSecond.\n',
    'Image.md': 'Picture:\n\n![Harbour](.vaskel/assets/pic.png "The harbour at noon")\n\nBelow.\n',
  },
  width: 1280,
  height: 800,
  started: (host) => {
    mkdirSync(join(host.vault!, '.vaskel', 'assets'), { recursive: true });
    writeFileSync(
      join(host.vault!, '.vaskel', 'assets', 'pic.png'),
      png(480, 240, () => [22, 122, 110]),
    );
  },
});

const disk = (rel: string) => readFileSync(join(app.host.vault!, 'notes', rel), 'utf8');

it('highlights a TS block, draws the diagram and the formulas, and saves the note as typed', async () => {
  const { page } = app;
  await openNote(page, 'Code.md');
  const ts = editor(page).locator('.code-block-wrap[data-language="TS"]');
  await ts.locator('.shiki').first().waitFor({ timeout: 20_000 });
  const colours = await ts.locator('.shiki').evaluateAll((spans) => spans.map((s) => getComputedStyle(s).color));
  expect(new Set(colours).size).toBeGreaterThan(2);
  expect(await ts.locator('.shiki', { hasText: /^interface$/ }).count()).toBe(1);

  const diagram = editor(page).locator('.mermaid-diagram img');
  await diagram.waitFor({ timeout: 20_000 });
  expect(await diagram.getAttribute('src')).toMatch(/^data:image\/svg\+xml/);
  await expect
    .poll(() => diagram.evaluate((i: HTMLImageElement) => i.complete && i.naturalWidth > 0), { timeout: 20_000 })
    .toBe(true);

  await editor(page).locator('[data-type="inline-math"][data-latex="x^2"] .katex').waitFor({ timeout: 20_000 });
  await editor(page).locator('[data-type="block-math"] .katex-display').waitFor();
  // Prices stay text: one inline formula in the paragraph.
  expect(await editor(page).locator('[data-type="inline-math"]').count()).toBe(1);

  await caretAfter(page, 'Last line.');
  await page.keyboard.type(' Edited.');
  await expect.poll(() => disk('Code.md'), { timeout: 5000 }).toBe(CODE.replace('Last line.', 'Last line. Edited.'));
});

it('an editor left alone dispatches nothing, its selection menu included', async () => {
  const { page } = app;
  await openNote(page, 'Code.md');
  // Drawn through: the colours, the diagram and the formulas are in.
  await editor(page).locator('.code-block-wrap[data-language="TS"] .shiki').first().waitFor({ timeout: 20_000 });
  await editor(page).locator('.mermaid-diagram img').waitFor({ timeout: 20_000 });
  await editor(page).locator('[data-type="block-math"] .katex-display').waitFor({ timeout: 20_000 });
  await caretAfter(page, 'Last line.');
  // A menu handed new options on every render sent them back with a
  // transaction, which rendered it again: the page never rested.
  const dispatched = await editor(page).evaluate(
    (el) =>
      new Promise<number>((resolve) => {
        const ed = (
          el as unknown as { editor: { on(e: string, f: () => void): void; off(e: string, f: () => void): void } }
        ).editor;
        let n = 0;
        const count = () => n++;
        ed.on('transaction', count);
        setTimeout(() => {
          ed.off('transaction', count);
          resolve(n);
        }, 1000);
      }),
  );
  expect(dispatched).toBe(0);
});

it('copy puts the code on the clipboard and shows Copied', async () => {
  const {
    page,
    browser: { context },
  } = app;
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(app.host.url).origin });
  await openNote(page, 'Code.md');
  const copy = editor(page).locator('.code-block-wrap[data-language="TS"] .code-block-copy');
  await copy.click();
  await expect.poll(() => copy.textContent()).toBe('Copied');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
    'interface Point { x: number }\nconst answer: number = 42;',
  );
  await expect.poll(() => copy.textContent(), { timeout: 3000 }).toBe('Copy');
});

it('draws callouts with their labels and leaves the file as written', async () => {
  const { page } = app;
  await openNote(page, 'Callouts.md');
  const quotes = editor(page).locator('blockquote.callout');
  await expect.poll(() => quotes.count()).toBe(4);
  const seen = await quotes.evaluateAll((qs) =>
    qs.map((q) => [
      q.getAttribute('data-callout'),
      q.querySelector('.callout-label')?.textContent,
      q.querySelector('.callout-title')?.textContent?.trim() ?? '',
    ]),
  );
  expect(seen).toEqual([
    ['tip', 'Tip', ''],
    ['important', 'Faq', 'Why plain text?'],
    ['warning', 'Warning', 'Careful'],
    ['caution', 'Bug', ''],
  ]);
  // The marker is hidden until the caret reaches it.
  const marker = quotes.first().locator('.callout-marker');
  expect(await marker.evaluate((m) => m.getBoundingClientRect().width)).toBe(0);
  await caretAfter(page, 'After the callouts.');
  await page.keyboard.type(' Done.');
  await expect
    .poll(() => disk('Callouts.md'), { timeout: 5000 })
    .toBe(CALLOUTS.replace('After the callouts.', 'After the callouts. Done.'));
});

it('"/footnote" inserts the lowest free number and its definition', async () => {
  const { page } = app;
  await openNote(page, 'Footnotes.md');
  expect(await editor(page).locator('.footnote-num').allTextContents()).toEqual(['1', '2']);
  await caretAfter(page, 'Claim A');
  await page.keyboard.type(' more /footnote');
  await page.getByTestId('block-menu').waitFor();
  await page.keyboard.press('Enter');
  await page.keyboard.type('Second source');
  await expect
    .poll(() => disk('Footnotes.md'), { timeout: 5000 })
    .toBe(
      'Claim A[^1] and claim B[^3]. more [^2]\n\n[^1]: First source\n\n[^3]: Third source\n\n[^2]: Second source\n',
    );
  expect(await editor(page).locator('.footnote-num').allTextContents()).toEqual(['1', '2', '3']);
  // Hovering a number shows its definition.
  await editor(page).locator('.footnote-num').nth(1).hover();
  await expect.poll(() => page.locator('.footnote-tip:not([hidden])').textContent()).toBe('Third source');
});

it('Alt+ArrowDown swaps list items in the file', async () => {
  const { page } = app;
  await openNote(page, 'List.md');
  await editor(page).locator('li', { hasText: 'one' }).click();
  await page.keyboard.press('End');
  await page.keyboard.press('Alt+ArrowDown');
  await expect.poll(() => disk('List.md'), { timeout: 5000 }).toBe('# List\n\n- two\n- one\n- three\n');
  // The caret moved with the item: typing lands in it.
  await page.keyboard.press('Alt+ArrowDown');
  await page.keyboard.type('!');
  await expect.poll(() => disk('List.md'), { timeout: 5000 }).toBe('# List\n\n- two\n- three\n- one!\n');
  // On the last item there is nothing to swap with.
  await page.keyboard.press('Alt+ArrowDown');
  await page.waitForTimeout(700);
  expect(disk('List.md')).toBe('# List\n\n- two\n- three\n- one!\n');
});

it('the image grip writes the width; a double click on it takes it away', async () => {
  const { page } = app;
  await openNote(page, 'Image.md');
  const img = editor(page).locator('img');
  await expect.poll(() => img.evaluate((i: HTMLImageElement) => i.naturalWidth)).toBe(480);
  expect(await editor(page).locator('.image-caption').textContent()).toBe('The harbour at noon');
  const box = (await img.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const grip = page.locator('.image-grip[data-shown="true"]');
  await grip.waitFor();
  const g = (await grip.boundingBox())!;
  expect(Math.round(box.x + box.width - (g.x + g.width))).toBe(12);
  await page.mouse.move(g.x + 3, g.y + 20);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(g.x + 3 - 20 * i, g.y + 20);
  await page.mouse.up();
  const width = Math.round(box.width) - 160;
  await expect
    .poll(() => disk('Image.md'), { timeout: 5000 })
    .toBe(
      `Picture:\n\n<img src=".vaskel/assets/pic.png" alt="Harbour" title="The harbour at noon" width="${width}">\n\nBelow.\n`,
    );
  await shot(page, 'image-resized');

  await page.mouse.move(box.x + 40, box.y + 40);
  const g2 = (await page.locator('.image-grip[data-shown="true"]').boundingBox())!;
  await page.mouse.dblclick(g2.x + 3, g2.y + 20);
  await expect
    .poll(() => disk('Image.md'), { timeout: 5000 })
    .toBe('Picture:\n\n![Harbour](.vaskel/assets/pic.png "The harbour at noon")\n\nBelow.\n');
});

it('the bars beside a table add a row and a column', async () => {
  const { page } = app;
  await openNote(page, 'Table.md');
  const table = editor(page).locator('table');
  const box = (await table.boundingBox())!;
  await page.mouse.move(box.x + 20, box.y + 10);
  const row = page.locator('.table-add-row[data-shown="true"]');
  await row.waitFor();
  const bar = (await row.boundingBox())!;
  expect([Math.round(bar.y - (box.y + box.height)), Math.round(bar.width), Math.round(bar.height)]).toEqual([
    4,
    Math.round(box.width),
    14,
  ]);
  expect(await page.locator('[data-pane][data-table-hot="true"]').count()).toBe(1);
  await shot(page, 'table-bars');
  // Moving onto the bar keeps it; a press adds the row.
  await page.mouse.move(bar.x + bar.width / 2, bar.y + bar.height / 2);
  await page.mouse.down();
  await page.mouse.up();
  await expect.poll(() => editor(page).locator('tr').count()).toBe(3);
  const tableLines = () =>
    disk('Table.md')
      .split('\n')
      .filter((l) => l.startsWith('|'));
  await expect.poll(() => tableLines().length, { timeout: 5000 }).toBe(4);
  expect(tableLines().slice(0, 3)).toEqual(['| Day | Place |', '|---|---|', '| Sat | Harbour |']);
  await page.mouse.move(box.x + 20, box.y + 10);
  const column = page.locator('.table-add-column[data-shown="true"]');
  const c = (await column.boundingBox())!;
  await page.mouse.move(c.x + c.width / 2, c.y + c.height / 2);
  await page.mouse.down();
  await page.mouse.up();
  await expect.poll(() => editor(page).locator('tr').first().locator('th, td').count()).toBe(3);
  // Far from the table the bars go.
  await page.mouse.move(box.x + box.width + 200, box.y + box.height + 200);
  await expect.poll(() => page.locator('.table-add[data-shown="true"]').count()).toBe(0);
});

it('the "+" on an empty line opens the block menu there', async () => {
  const { page } = app;
  await openNote(page, 'Plus.md');
  await caretAfter(page, 'First.');
  await page.keyboard.press('Enter');
  const plus = editor(page).locator('p.empty-line.has-caret .block-plus');
  await expect.poll(() => plus.evaluate((b) => getComputedStyle(b).opacity)).toBe('1');
  await shot(page, 'block-plus');
  await plus.click();
  await page.getByTestId('block-menu').waitFor();
  await page.keyboard.type('subtitle');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Middle');
  await expect.poll(() => disk('Plus.md'), { timeout: 5000 }).toBe('First.\n\n## Middle\n\nSecond.\n');
});

it('shows callouts, a diagram and formulas in both themes and both languages', async () => {
  const { page } = app;
  await inEachLook(app, async (tag, theme) => {
    await openNote(page, 'Callouts.md');
    await editor(page).locator('.callout-label').first().waitFor();
    if (tag === 'zh') expect(await editor(page).locator('.callout-label').first().textContent()).toBe('提示');
    await shot(page, `callouts-${tag}-${theme}`);
    await openNote(page, 'Code.md');
    await editor(page).locator('.mermaid-diagram img').waitFor({ timeout: 20_000 });
    await editor(page).locator('[data-type="block-math"] .katex-display').waitFor({ timeout: 20_000 });
    await page.waitForTimeout(300);
    await shot(page, `code-diagram-formulas-${tag}-${theme}`);
    await openNote(page, 'Footnotes.md');
    await editor(page).locator('.footnote-num').first().hover();
    await page.locator('.footnote-tip:not([hidden])').waitFor();
    await shot(page, `footnotes-${tag}-${theme}`);
  });
  // The screenshots left every note as it was.
  expect(disk('Callouts.md')).toBe(CALLOUTS.replace('After the callouts.', 'After the callouts. Done.'));
});
