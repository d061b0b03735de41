// The note tree on the generated vaults, in chromium against the real
// command layer: first paint of the tree (every folder open) after
// load_tree answers, against first paint of the same page with an empty
// tree; and the frame times while scrolling the whole tree. The two pages
// (and an earlier build's, when given) take turns, one load each, so that
// the machine's load falls on all of them alike; the ratio is of the
// medians, with the median of the turns' own ratios beside it. Prints
// ratios; asserts nothing.
//
//   npm run bench:tree [-- --notes 1000,10000 --reps 11 --untracked]
//   --untracked   drive chromium without network tracking (untracked.mjs):
//                 with it on, the browser's tools decode the 1.3 MB tree a
//                 second time between the first frame and the next
//   VASKEL_DEVHOST, VASKEL_GENVAULT   the binaries (default: ../build)
//   VASKEL_BENCH_BEFORE               an earlier build's bench pages (its
//                                     .bench-dist), timed alongside
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDevhost } from './devhost.mjs';
import { launchUntracked } from './untracked.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = resolve(here, '..');
const pages = join(web, '.bench-dist');
const beforePages = process.env.VASKEL_BENCH_BEFORE;
const devhost = process.env.VASKEL_DEVHOST ?? resolve(web, '../build/vaskel-devhost');
const genvault =
  process.env.VASKEL_GENVAULT ??
  [resolve(web, '../build-bench/bench/vaskel-genvault'), resolve(web, '../build/bench/vaskel-genvault')].find(
    existsSync,
  );

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const sizes = arg('notes', '1000,10000').split(',').map(Number);
const reps = Number(arg('reps', '11'));
const step = Number(arg('step', '240'));
const untracked = process.argv.includes('--untracked');

for (const [what, file] of [
  ['dev host', devhost],
  ['vault generator', genvault],
  ['bench pages', join(pages, 'index.html')],
]) {
  if (!file || !existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first (npm run bench:tree builds the pages)`);
    process.exit(1);
  }
}

const work = mkdtempSync(join(tmpdir(), 'vaskel-tree-bench-'));

function makeVault(notes) {
  const dir = join(work, `vault-${notes}`);
  if (notes === 0) {
    mkdirSync(join(dir, 'notes'), { recursive: true });
    mkdirSync(join(dir, '.vaskel'), { recursive: true });
    return dir;
  }
  const r = spawnSync(genvault, ['--out', dir, '--notes', String(notes), '--seed', '7'], { stdio: 'inherit' });
  if (r.status !== 0) throw new Error('vault generation failed');
  mkdirSync(join(dir, '.vaskel'), { recursive: true });
  return dir;
}

const serve = (vault, web = pages) =>
  serveDevhost({ devhost, web, vault, home: join(work, `home-${Math.random().toString(36).slice(2)}`) });

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

const browser = untracked
  ? await launchUntracked(work)
  : await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-renderer-backgrounding',
        '--disable-background-timer-throttling',
      ],
    });

// A page of either driver: load, wait until ready, evaluate an expression.
async function newPage() {
  const page = untracked ? await browser.newPage() : await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const ready = untracked
    ? () => page.waitFor('document.body?.dataset.ready === "yes"')
    : () => page.waitForSelector('body[data-ready="yes"]');
  return {
    goto: async (url) => {
      await page.goto(url);
      await ready();
    },
    evaluate: (expression) => page.evaluate(expression),
    close: () => page.close(),
  };
}

// Loads each page in turn, `reps` times, timing its first paint; then
// scrolls each page's tree.
async function measure(urls) {
  const pages = [];
  for (let k = 0; k < urls.length; k++) pages.push(await newPage());
  const paints = urls.map(() => []);
  const rows = urls.map(() => 0);
  for (let i = 0; i < reps; i++) {
    for (let k = 0; k < urls.length; k++) {
      await pages[k].goto(urls[k]);
      const r = await pages[k].evaluate('window.bench.paint()');
      paints[k].push(r.paintMs);
      rows[k] = r.rows;
    }
  }
  const out = [];
  for (let k = 0; k < urls.length; k++) {
    const frames = await pages[k].evaluate(`window.bench.scroll(${step})`);
    await pages[k].close();
    out.push({ paints: paints[k], paint: median(paints[k]), rows: rows[k], frames });
  }
  return out;
}

// The median of the turns' own ratios, and the ratio of the medians.
const ratios = (full, base) =>
  `${(full.paint / base.paint).toFixed(2)} (turn by turn ${median(full.paints.map((p, i) => p / base.paints[i])).toFixed(2)})`;

try {
  const emptyVault = makeVault(0);
  const empty = await serve(emptyVault);
  const emptyBefore = beforePages ? await serve(emptyVault, beforePages) : null;
  const results = [];
  for (const notes of sizes) {
    const vault = makeVault(notes);
    const host = await serve(vault);
    const hostBefore = emptyBefore ? await serve(vault, beforePages) : null;
    const [base, full, baseBefore, fullBefore] = await measure(
      [empty.url, host.url, emptyBefore?.url, hostBefore?.url].filter(Boolean),
    );
    host.stop();
    if (hostBefore) {
      hostBefore.stop();
      console.log(
        `before: tree of ${notes} notes: first paint ${fullBefore.paint.toFixed(1)} ms (${fullBefore.rows} rows rendered) ` +
          `vs empty tree ${baseBefore.paint.toFixed(1)} ms; paint ratio: ${ratios(fullBefore, baseBefore)}; ` +
          `scroll p50 ${median(fullBefore.frames).toFixed(1)} ms, p95 ${quantile(fullBefore.frames, 0.95).toFixed(1)} ms`,
      );
    }
    const slow = full.frames.filter((f) => f > 16.7).length;
    // A frame that took longer than one and a half vsyncs missed one; the
    // rest of the frames over 16.7 ms are the clock's jitter around 16.67.
    const dropped = full.frames.filter((f) => f > 25).length;
    results.push({ notes, base, full, slow, dropped });
    console.log(
      `tree of ${notes} notes, every folder open: first paint ${full.paint.toFixed(1)} ms ` +
        `(${full.rows} rows rendered) vs empty tree ${base.paint.toFixed(1)} ms; ` +
        `paint ratio: ${ratios(full, base)}`,
    );
    console.log(
      `  scrolling the whole tree, ${full.frames.length} frames at ${step} px: p50 ${median(full.frames).toFixed(1)} ms, ` +
        `p95 ${quantile(full.frames, 0.95).toFixed(1)} ms, max ${Math.max(...full.frames).toFixed(1)} ms; ` +
        `frames over 16.7 ms: ${((100 * slow) / full.frames.length).toFixed(1)} %, ` +
        `missed frames (over 25 ms): ${((100 * dropped) / full.frames.length).toFixed(1)} %`,
    );
  }
  empty.stop();
  emptyBefore?.stop();
  if (results.length > 1) {
    const [a, b] = [results[0], results[results.length - 1]];
    console.log(
      `growth from ${a.notes} to ${b.notes} notes: paint ${(b.full.paint / a.full.paint).toFixed(2)}x, ` +
        `scroll p50 ${(median(b.full.frames) / median(a.full.frames)).toFixed(2)}x`,
    );
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
