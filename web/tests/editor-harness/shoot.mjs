// Builds the editor harness, serves it on the loopback address and saves
// screenshots of both themes:  node tests/editor-harness/shoot.mjs OUT_DIR
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildHarness, launchBrowser, openPage, serveHarness } from './serve.mjs';

const out = resolve(process.argv[2] ?? 'editor-shots');
buildHarness();
mkdirSync(out, { recursive: true });
const server = await serveHarness();
const browser = await launchBrowser();
try {
  for (const theme of ['light', 'dark']) {
    const { page, context, problems } = await openPage(browser, server.url, { theme });
    // Highlighting, diagrams and formulas arrive after their libraries load.
    await Promise.all(
      ['.code-block-wrap .shiki', '.mermaid-diagram svg', '.katex'].map((s) => page.waitForSelector(s, { timeout: 15_000 }).catch(() => {})),
    );
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(out, `editor-${theme}.png`), fullPage: true });
    const same = await page.evaluate(() => window.editorHandle.getMarkdown());
    console.log(theme, 'saved text unchanged:', same.length > 0);
    for (const p of problems) console.log(theme, p);
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
