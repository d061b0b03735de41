// The link graph of a small vault and a note's local graph, against the
// real command layer: counts, find that steps and opens, clicks on nodes,
// and the local graph's open state across a reload.
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { currentPane, mainWindow, openRichNote, shot } from './support';

const app = mainWindow({
  vault: {
    'Alpha.md': '# Alpha\n\nSee [[Beta]].\n',
    'Beta.md': '# Beta\n\nBack to [[Alpha]].\n',
    'Projects/Gamma.md': '# Gamma\n\nAbout [[Beta]].\n',
  },
  width: 1280,
  height: 800,
});

interface Probe {
  settled: boolean;
  nodes: { rel: string; x: number; y: number; r: number }[];
  inWorker?: boolean;
}

const probe = (page: Page, name: string) =>
  page.evaluate(
    (n) => (window as unknown as { vaskelGraphs?: Record<string, () => Probe> }).vaskelGraphs?.[n]?.() ?? null,
    name,
  );

// Where a node is drawn, in page coordinates, once the layout has settled.
async function nodePoint(page: Page, name: string, canvas: string, rel: string) {
  await page.getByTestId(canvas).scrollIntoViewIfNeeded();
  await expect.poll(async () => (await probe(page, name))?.settled ?? false, { timeout: 20_000 }).toBe(true);
  const p = (await probe(page, name))!;
  const node = p.nodes.find((n) => n.rel === rel);
  if (!node) throw new Error(`no node ${rel} in ${JSON.stringify(p)}`);
  const box = (await page.getByTestId(canvas).boundingBox())!;
  return { x: box.x + node.x, y: box.y + node.y };
}

const noteKey = (page: Page) => currentPane(page).getAttribute('data-note-key');
const settledGuard = () => expect.poll(() => existsSync(join(app.host.configDir, 'opening.json'))).toBe(false);

it('opens the local graph of a note, keeps it open across a reload, and opens a neighbour by a click', async () => {
  const { page } = app;
  await openRichNote(page, 'Alpha.md');
  const section = currentPane(page).getByTestId('local-graph');
  await expect.poll(() => section.getAttribute('data-open')).toBe('false');
  await section.getByTestId('local-graph-toggle').click();
  await section.getByTestId('local-graph-canvas').waitFor();
  await expect
    .poll(async () => (await probe(page, 'local'))?.nodes.map((n) => n.rel).sort())
    .toEqual(['Alpha.md', 'Beta.md']);
  // Depth 2 reaches Gamma through Beta.
  await section.getByTestId('local-graph-depth-2').click();
  await expect.poll(async () => (await probe(page, 'local'))?.nodes.length).toBe(3);
  await section.scrollIntoViewIfNeeded();
  await shot(page, 'graph-local-small');

  await settledGuard();
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  if ((await noteKey(page)) !== 'vault:Alpha.md') await openRichNote(page, 'Alpha.md');
  const again = currentPane(page).getByTestId('local-graph');
  await expect.poll(() => again.getAttribute('data-open')).toBe('true');
  await again.getByTestId('local-graph-canvas').waitFor();
  expect(await again.getByTestId('local-graph-depth-2').getAttribute('aria-pressed')).toBe('true');

  const beta = await nodePoint(page, 'local', 'local-graph-canvas', 'Beta.md');
  await page.mouse.click(beta.x, beta.y);
  await expect.poll(() => noteKey(page)).toBe('vault:Beta.md');
});

it('shows the counts of the whole graph, steps through the matches of a find and opens one with Ctrl+Enter', async () => {
  const { page } = app;
  await currentPane(page).getByTestId('local-graph-full').click();
  const view = page.locator('[data-pane="graph"] [data-view="graph"]');
  await view.waitFor();
  await expect.poll(() => view.getByTestId('graph-counts').textContent()).toBe('3 notes · 2 links');

  const find = view.getByTestId('graph-find');
  await expect.poll(() => find.evaluate((el) => el === document.activeElement)).toBe(true);
  await find.fill('a');
  const count = view.getByTestId('graph-find-count');
  await expect.poll(() => count.textContent()).toBe('3');
  const steps: [string, string][] = [
    ['Enter', '1 / 3'],
    ['Enter', '2 / 3'],
    ['Shift+Enter', '1 / 3'],
    ['ArrowUp', '3 / 3'],
    ['ArrowDown', '1 / 3'],
    ['ArrowUp', '3 / 3'],
  ];
  for (const [key, shown] of steps) {
    await find.press(key);
    await expect.poll(() => count.textContent()).toBe(shown);
  }
  await shot(page, 'graph-find-small');
  await find.fill('zzz');
  await expect.poll(() => count.textContent()).toBe('No matches');
  await find.fill('a');
  await find.press('ArrowUp');
  // The matches are Alpha (title starts with it), then Beta and Gamma by degree.
  await find.press('Control+Enter');
  await expect.poll(() => noteKey(page)).toBe('vault:Projects/Gamma.md');
});

it('opens a note by a click on its node, and reads the graph afresh when shown again', async () => {
  const { page } = app;
  await currentPane(page).getByTestId('local-graph-full').click();
  const view = page.locator('[data-pane="graph"] [data-view="graph"]');
  const alpha = await nodePoint(page, 'full', 'graph-canvas', 'Alpha.md');
  // The layout ran in its worker, not on the page.
  expect((await probe(page, 'full'))?.inWorker).toBe(true);
  await page.mouse.click(alpha.x, alpha.y);
  await expect.poll(() => noteKey(page)).toBe('vault:Alpha.md');

  writeFileSync(join(app.host.vault!, 'notes', 'Delta.md'), 'Links to [[Gamma]].\n');
  await currentPane(page).getByTestId('local-graph-full').click();
  await expect
    .poll(() => view.getByTestId('graph-counts').textContent(), { timeout: 15_000 })
    .toBe('4 notes · 3 links');

  // A find typed before a note arrives finds it once the graph is laid out again.
  const find = view.getByTestId('graph-find');
  await find.fill('epsilon');
  await expect.poll(() => view.getByTestId('graph-find-count').textContent()).toBe('No matches');
  writeFileSync(join(app.host.vault!, 'notes', 'Epsilon.md'), 'After [[Delta]].\n');
  await expect
    .poll(() => view.getByTestId('graph-counts').textContent(), { timeout: 15_000 })
    .toBe('5 notes · 4 links');
  await expect.poll(() => view.getByTestId('graph-find-count').textContent()).toBe('1');
  await find.press('Enter');
  await expect.poll(() => view.getByTestId('graph-find-count').textContent()).toBe('1 / 1');
  await find.press('Control+Enter');
  await expect.poll(() => noteKey(page)).toBe('vault:Epsilon.md');
});

it('a pan moves the drawing with the nodes, before and after it is drawn afresh', async () => {
  const { page } = app;
  await currentPane(page).getByTestId('local-graph-full').click();
  const canvas = page.locator('[data-pane="graph"] [data-testid="graph-canvas"]');
  // No find: every dot at full strength.
  await page.locator('[data-pane="graph"] [data-testid="graph-find"]').fill('');
  const before = await nodePoint(page, 'full', 'graph-canvas', 'Alpha.md');
  // How opaque the drawing is at a node's place: its dot, or nothing.
  const drawnAt = (rel: string) =>
    page.evaluate((rel) => {
      const probe = (window as unknown as { vaskelGraphs: Record<string, () => Probe> }).vaskelGraphs.full();
      const n = probe.nodes.find((m) => m.rel === rel)!;
      const c = document.querySelector<HTMLCanvasElement>('[data-pane="graph"] [data-testid="graph-canvas"]')!;
      const dpr = c.width / c.clientWidth;
      return c.getContext('2d')!.getImageData(Math.round(n.x * dpr), Math.round(n.y * dpr), 1, 1).data[3];
    }, rel);
  const box = (await canvas.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 20);
  await page.mouse.wheel(60, 40);
  await expect
    .poll(async () => (await nodePoint(page, 'full', 'graph-canvas', 'Alpha.md')).x)
    .toBeCloseTo(before.x - 60, 0);
  // A dot's colour comes to rest within a hundredth of its target.
  await expect.poll(() => drawnAt('Alpha.md')).toBeGreaterThan(240);
  await page.waitForTimeout(400);
  expect(await drawnAt('Alpha.md')).toBeGreaterThan(240);
  expect(await canvas.count()).toBe(1);
});

it("reads the vault's graph once for the notes a local graph shows in turn, and again when a link comes", async () => {
  const { page } = app;
  let asked = 0;
  const count = (r: { url(): string }) => {
    if (r.url().includes('/invoke/link_graph?')) asked++;
  };
  const shown = async (rel: string) => {
    await openRichNote(page, rel);
    const section = currentPane(page).getByTestId('local-graph');
    await expect.poll(() => section.getAttribute('data-open')).toBe('true');
    await expect.poll(() => section.getByTestId('local-graph-depth-1').getAttribute('aria-pressed')).toBe('true');
  };
  const localRels = async () => (await probe(page, 'local'))?.nodes.map((n) => n.rel).sort();
  // The depth chosen here reaches the tabs opened earlier at another depth.
  await openRichNote(page, 'Alpha.md');
  await currentPane(page).getByTestId('local-graph-depth-1').click();
  await shown('Alpha.md');
  await expect.poll(localRels).toEqual(['Alpha.md', 'Beta.md']);
  page.on('request', count);
  try {
    await shown('Projects/Gamma.md');
    await expect.poll(localRels).toEqual(['Beta.md', 'Delta.md', 'Projects/Gamma.md']);
    await shown('Beta.md');
    await expect.poll(localRels).toEqual(['Alpha.md', 'Beta.md', 'Projects/Gamma.md']);
    expect(asked).toBe(0);

    writeFileSync(join(app.host.vault!, 'notes', 'Zeta.md'), 'Before [[Beta]].\n');
    await expect.poll(localRels, { timeout: 15_000 }).toEqual(['Alpha.md', 'Beta.md', 'Projects/Gamma.md', 'Zeta.md']);
    expect(asked).toBeGreaterThan(0);
  } finally {
    page.off('request', count);
  }
});
