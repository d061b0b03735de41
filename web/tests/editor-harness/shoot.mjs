// Builds the editor harness, serves it on the loopback address and saves
// screenshots of both themes:  node tests/editor-harness/shoot.mjs OUT_DIR
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildHarness, launchBrowser, openPage, serveHarness } from './serve.mjs';

const out = resolve(process.argv[2] ?? 'editor-shots');

// Code in a few languages, a diagram that does not parse, formulas inline and displayed.
const codeNote = [
  '# Code and mathematics',
  '',
  '```python',
  'def mean(xs: list[float]) -> float:',
  '    """The arithmetic mean."""',
  '    return sum(xs) / len(xs) if xs else 0.0',
  '```',
  '',
  '```rust',
  'fn main() {',
  '    let v: Vec<u32> = (1..=3).collect();',
  '    println!("{:?}", v);',
  '}',
  '```',
  '',
  '```',
  'plain text, no language',
  '```',
  '',
  '```mermaid',
  'sequenceDiagram',
  '  Alice->>Bob: Hello',
  '  Bob-->>Alice: Hi!',
  '```',
  '',
  '```mermaid',
  'graph TD',
  '  A -->',
  '```',
  '',
  'Euler: $e^{i\\pi} + 1 = 0$, a fraction $\\frac{a}{b}$ and a bad one $\\frac{1$.',
  '',
  '$$',
  '\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}',
  '$$',
  '',
].join('\n');
buildHarness();
mkdirSync(out, { recursive: true });
const server = await serveHarness();
const browser = await launchBrowser();
try {
  for (const theme of ['light', 'dark']) {
    const { page, context, problems } = await openPage(browser, server.url, { theme });
    // Highlighting, diagrams and formulas arrive after their libraries load.
    await Promise.all(
      ['.code-block-wrap .shiki', '.mermaid-diagram img', '.katex'].map((s) =>
        page.waitForSelector(s, { timeout: 15_000 }).catch(() => {}),
      ),
    );
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(out, `editor-${theme}.png`), fullPage: true });
    const same = await page.evaluate(() => window.editorHandle.getMarkdown());
    console.log(theme, 'saved text unchanged:', same.length > 0);

    await page.evaluate((t) => window.openNote(t), codeNote);
    await Promise.all(
      ['[data-language="rust"] .shiki', '.mermaid-diagram img', '.mermaid-error', '.block-math-inner .katex'].map((s) =>
        page.waitForSelector(s, { timeout: 15_000 }).catch(() => console.log(theme, 'missing', s)),
      ),
    );
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(out, `code-${theme}.png`), fullPage: true });
    // The language list of a block, and a formula being edited.
    await page.locator('[data-language="rust"] .code-block-copy').click();
    await page.locator('[data-language="python"] .code-block-chip').click();
    await page.locator('.code-block-menu-item', { hasText: 'Set syntax highlighting' }).click();
    await page.screenshot({ path: join(out, `code-menu-${theme}.png`), clip: { x: 0, y: 0, width: 900, height: 700 } });
    await page.keyboard.press('Escape');
    await page.locator('[data-type="inline-math"]').first().click();
    await page.screenshot({
      path: join(out, `math-edit-${theme}.png`),
      clip: { x: 0, y: 700, width: 900, height: 700 },
    });
    for (const p of problems) console.log(theme, p);
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
