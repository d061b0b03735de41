// The link graph of the generated 10,000-note vault: the labels it draws,
// of folders and of notes, never lie over each other, seen whole and zoomed
// in.
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { generatedHome } from './bigVault';
import { mainWindow, shot } from './support';

const app = mainWindow({ home: generatedHome(10_000), width: 1280, height: 800 });

interface Box {
  text: string;
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

const probe = (page: Page) =>
  page.evaluate(() => {
    const p = (
      window as unknown as {
        vaskelGraphs?: Record<string, () => { settled: boolean; nodes: unknown[]; labels?: Box[] }>;
      }
    ).vaskelGraphs?.full?.();
    return p ? { settled: p.settled, nodes: p.nodes.length, labels: p.labels } : null;
  });

function overlapping(labels: Box[]): [string, string] | null {
  for (let i = 0; i < labels.length; i++)
    for (let j = i + 1; j < labels.length; j++) {
      const a = labels[i];
      const b = labels[j];
      if (a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0) return [a.text, b.text];
    }
  return null;
}

// Opened from the palette, or brought back by the session after a reload.
async function openGraph(page: Page) {
  if (!(await page.getByTestId('graph-canvas').isVisible())) {
    await page.keyboard.press('Control+k');
    await page.getByTestId('palette-input').fill('Link graph');
    await page.locator('[data-testid="palette-row"][data-row-id$="link-graph"]').click();
  }
  await page.getByTestId('graph-canvas').waitFor();
  // Laid out once the vault's notes are on it.
  await expect
    .poll(
      async () => {
        const p = await probe(page);
        return !!p && p.settled && p.nodes > 5000;
      },
      { timeout: 180_000, interval: 500 },
    )
    .toBe(true);
}

// The labels of the picture once it rests (a pan is drawn afresh after a pause).
async function restingLabels(page: Page): Promise<Box[]> {
  await page.waitForTimeout(600);
  return (await probe(page))?.labels ?? [];
}

it('draws folder and note labels apart from each other, whole and zoomed in', { timeout: 400_000 }, async () => {
  const { page } = app;
  await openGraph(page);
  const whole = await restingLabels(page);
  await shot(page, 'graph-10k-whole-en-light');
  expect(whole.length).toBeGreaterThan(3);
  expect(overlapping(whole)).toBe(null);

  const box = (await page.getByTestId('graph-canvas').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (const steps of [3, 3]) {
    for (let i = 0; i < steps; i++) {
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -240);
      await page.keyboard.up('Control');
    }
    const zoomed = await restingLabels(page);
    expect(zoomed.length).toBeGreaterThan(3);
    expect(overlapping(zoomed)).toBe(null);
  }
  await shot(page, 'graph-10k-zoomed-en-light');
});
