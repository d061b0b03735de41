// The graph and the library on the generated vaults, in chromium against
// the real command layer and the built front end:
// - how long the graph of all notes takes to show a first picture and to
//   settle, against a bare d3-force run of the same graph with the same
//   forces (bench/harness/graph.ts, one tick per frame, every tick drawn);
// - frame times while it settles, while it is panned and while it is
//   zoomed with Ctrl+wheel, against the same canvas drawing the same dots,
//   static, while panned the same way;
// - frame times while the library of a folder of 2,000 notes is scrolled
//   to its end.
// Prints figures and ratios; asserts nothing. With --shots DIR it also
// saves the graph, the local graph and the library of the largest vault in
// both themes and both languages.
//
//   npm run bench:graph [-- --notes 1000,10000 --bare 1000 --shots DIR]
//   --bare: the sizes the bare d3-force reference runs at (at 10,000 notes
//   it takes minutes)
//   VASKEL_DEVHOST, VASKEL_GENVAULT   the binaries (default: ../build)
//   VASKEL_DIST   another build of the page, to set two builds side by side
import { spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDevhost } from './devhost.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = resolve(here, '..');
const dist = process.env.VASKEL_DIST ?? join(web, 'dist');
const pages = join(web, '.bench-dist');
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
const shots = arg('shots', null);
const bareSizes = arg('bare', '1000').split(',').map(Number);
const PAN_MS = 3000;
const FOLDER_NOTES = 2000;

for (const [what, file] of [
  ['dev host', devhost],
  ['vault generator', genvault],
  ['built front end', join(dist, 'index.html')],
  ['bench pages', join(pages, 'graph.html')],
]) {
  if (!file || !existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first`);
    process.exit(1);
  }
}

const work = mkdtempSync(join(tmpdir(), 'vaskel-graph-bench-'));

function makeVault(notes) {
  const dir = join(work, `vault-${notes}`);
  const r = spawnSync(genvault, ['--out', dir, '--notes', String(notes), '--seed', '7'], { stdio: 'inherit' });
  if (r.status !== 0) throw new Error('vault generation failed');
  mkdirSync(join(dir, '.vaskel'), { recursive: true });
  return dir;
}

// A top-level folder of 2,000 copies of the vault's notes, their links
// turned into plain text so that the graph stays the generated one.
function addShelf(dir) {
  const all = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (name.endsWith('.md')) all.push(p);
    }
  };
  walk(join(dir, 'notes'));
  const big = join(dir, 'notes', 'Bench shelf');
  mkdirSync(big);
  for (let i = 0; i < FOLDER_NOTES; i++) {
    const text = readFileSync(all[i % all.length], 'utf8')
      .replace(/\[\[([^\]|]*)(?:\|([^\]]*))?\]\]/g, (_, target, alias) => alias ?? target)
      .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1');
    writeFileSync(join(big, `Shelf ${String(i).padStart(4, '0')}.md`), text);
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? 0;
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))] ?? 0;
const over = (xs) => (xs.length ? (100 * xs.filter((f) => f > 16.7).length) / xs.length : 0);
const describe = (xs) =>
  `${xs.length} frames, p50 ${median(xs).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms, max ${Math.max(0, ...xs).toFixed(1)} ms, over 16.7 ms: ${over(xs).toFixed(1)} %`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
});

const invoke = (url, command, args = {}) =>
  fetch(new URL(`/invoke/${command}`, url), { method: 'POST', body: JSON.stringify(args) }).then((r) => r.json());

// Frame intervals recorded in the page until `stop` turns true.
const startFrames = (page) =>
  page.evaluate(() => {
    const w = window;
    w.benchFrames = [];
    w.benchStop = false;
    let last = performance.now();
    const tick = (now) => {
      w.benchFrames.push(now - last);
      last = now;
      if (!w.benchStop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
const stopFrames = (page) =>
  page.evaluate(() => {
    window.benchStop = true;
    return window.benchFrames.slice(1);
  });

const probe = (page) => page.evaluate(() => window.vaskelGraphs?.full?.() ?? null);
// What the wait for settling needs of the probe: the positions of 10,000
// nodes, handed over ten times a second, would cost the page's frames more
// than some of what is measured.
const progress = (page) =>
  page.evaluate(() => {
    const p = window.vaskelGraphs?.full?.();
    return p ? { nodes: p.nodes.length, pictures: p.pictures, settled: p.settled } : null;
  });

async function openGraph(page) {
  // From a note's local graph, as a user without the palette would.
  // The notes of the top level come after its folders, at the tree's end.
  await page.getByTestId('note-tree').evaluate((el) => (el.scrollTop = el.scrollHeight));
  const first = page.locator('[role="treeitem"][data-kind="note"]').first();
  await first.click();
  const pane = page.locator('[data-pane][data-current="true"] [data-testid="note-pane"]');
  const section = pane.getByTestId('local-graph');
  await section.waitFor();
  if ((await section.getAttribute('data-open')) !== 'true') await section.getByTestId('local-graph-toggle').click();
  await section.getByTestId('local-graph-full').click();
}

// Wheel events at the canvas's centre, one a frame, for PAN_MS: a pan
// wanders both ways, a zoom (Ctrl+wheel) goes in and out. Resolves to the
// frame times.
async function wheelFrames(page, selector, zoom) {
  return page.evaluate(
    ({ selector, ms, zoom }) =>
      new Promise((done) => {
        const el = document.querySelector(selector);
        const box = el.getBoundingClientRect();
        const frames = [];
        const start = performance.now();
        let last = start;
        let i = 0;
        const tick = (now) => {
          frames.push(now - last);
          last = now;
          const delta = zoom
            ? { deltaY: Math.sin(i / 15) * 20, ctrlKey: true }
            : { deltaX: Math.sin(i / 20) * 12, deltaY: Math.cos(i / 27) * 9 };
          i++;
          el.dispatchEvent(
            new WheelEvent('wheel', {
              ...delta,
              clientX: box.x + box.width / 2,
              clientY: box.y + box.height / 2,
              bubbles: true,
              cancelable: true,
            }),
          );
          if (now - start < ms) requestAnimationFrame(tick);
          else done(frames.slice(1));
        };
        requestAnimationFrame(tick);
      }),
    { selector, ms: PAN_MS, zoom },
  );
}

const pan = (page, selector) => wheelFrames(page, selector, false);
const zoom = (page, selector) => wheelFrames(page, selector, true);

// The same dots, drawn static on a canvas of the same size, panned the same way.
async function panStaticDots(page, nodes) {
  return page.evaluate(
    ({ nodes, ms }) =>
      new Promise((done) => {
        const ref = document.querySelector('[data-testid="graph-canvas"]');
        const box = ref.getBoundingClientRect();
        const c = document.createElement('canvas');
        c.style.cssText = `position:fixed;left:${box.x}px;top:${box.y}px;width:${box.width}px;height:${box.height}px;z-index:99999;background:#fff`;
        document.body.appendChild(c);
        const dpr = window.devicePixelRatio || 1;
        c.width = Math.round(box.width * dpr);
        c.height = Math.round(box.height * dpr);
        const ctx = c.getContext('2d');
        ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
        let ox = 0;
        let oy = 0;
        const frames = [];
        const start = performance.now();
        let last = start;
        let i = 0;
        const draw = () => {
          ctx.clearRect(0, 0, box.width, box.height);
          ctx.fillStyle = '#6e6e6a';
          for (const n of nodes) {
            ctx.beginPath();
            ctx.arc(n.x + ox, n.y + oy, n.r, 0, Math.PI * 2);
            ctx.fill();
          }
        };
        c.addEventListener('wheel', (ev) => {
          ev.preventDefault();
          ox -= ev.deltaX;
          oy -= ev.deltaY;
          requestAnimationFrame(draw);
        });
        const tick = (now) => {
          frames.push(now - last);
          last = now;
          c.dispatchEvent(
            new WheelEvent('wheel', { deltaX: Math.sin(i / 20) * 12, deltaY: Math.cos(i / 27) * 9, cancelable: true }),
          );
          i++;
          if (now - start < ms) requestAnimationFrame(tick);
          else {
            c.remove();
            done(frames.slice(1));
          }
        };
        draw();
        requestAnimationFrame(tick);
      }),
    { nodes, ms: PAN_MS },
  );
}

async function measureGraph(page, url) {
  await page.goto(url);
  await page.getByTestId('app-shell').waitFor({ timeout: 60_000 });
  const t0 = Date.now();
  await startFrames(page);
  await openGraph(page);
  await page.getByTestId('graph-canvas').waitFor();
  let firstMs = null;
  for (;;) {
    const p = await progress(page);
    // A picture with the vault's nodes on it (older builds draw as soon as
    // there are nodes and do not count their pictures).
    if (firstMs === null && p && p.nodes > 0 && (p.pictures ?? 1) > 0) firstMs = Date.now() - t0;
    if (p && p.nodes > 0 && p.settled) break;
    if (Date.now() - t0 > 900_000) throw new Error('the graph did not settle in 15 minutes');
    await page.waitForTimeout(100);
  }
  const settleMs = Date.now() - t0;
  const settle = await stopFrames(page);
  const workers = page.workers().length;
  const counts = await page.getByTestId('graph-counts').textContent();
  const nodes = (await probe(page)).nodes;
  const panGraph = await pan(page, '[data-testid="graph-canvas"]');
  await page.waitForTimeout(500);
  const zoomGraph = await zoom(page, '[data-testid="graph-canvas"]');
  await page.waitForTimeout(500);
  const panDots = await panStaticDots(page, (await probe(page)).nodes);
  return { workers, firstMs, settleMs, settle, panGraph, zoomGraph, panDots, counts, drawn: nodes.length };
}

// The bare d3-force reference on the same graph, in a page of the same size.
async function measureBare(url) {
  const graph = (await invoke(url, 'link_graph')).value;
  const bare = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await bare.route('http://bare.invalid/**', (route) =>
    route.fulfill({ path: join(pages, new URL(route.request().url()).pathname) }),
  );
  await bare.goto('http://bare.invalid/graph.html');
  await bare.waitForFunction(() => document.body.dataset.ready === 'yes');
  const r = await bare.evaluate((g) => window.bareGraph.run(g), graph);
  await bare.close();
  return r;
}

async function measureLibrary(page) {
  await page.getByRole('button', { name: 'Library' }).first().click();
  const view = page.locator('[data-view="library"]');
  await view.locator('[data-testid="library-card"][data-rel="Bench shelf"]').click();
  await view.locator('[data-testid="library-card"][data-rel^="Bench shelf/"]').first().waitFor();
  return page.evaluate(
    () =>
      new Promise((done) => {
        const el = document.querySelector('[data-view="library"]');
        const frames = [];
        const start = performance.now();
        let last = start;
        const tick = (now) => {
          frames.push(now - last);
          last = now;
          el.scrollTop += 240;
          if (el.scrollTop + el.clientHeight < el.scrollHeight - 1) requestAnimationFrame(tick);
          else
            requestAnimationFrame(() =>
              done({
                frames: frames.slice(1),
                ms: performance.now() - start,
                cards: document.querySelectorAll('[data-view="library"] [data-testid="library-card"]').length,
              }),
            );
        };
        requestAnimationFrame(tick);
      }),
  );
}

async function takeShots(url, dir) {
  mkdirSync(dir, { recursive: true });
  for (const language of ['en', 'zh-CN']) {
    for (const theme of ['light', 'dark']) {
      await invoke(url, 'set_language', { language });
      await invoke(url, 'set_theme', { theme });
      const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, locale: language });
      await page.goto(url);
      // A fresh page would greet with the release notes over the views.
      await page.evaluate((l) => {
        localStorage.setItem('vaskel:language', l);
        localStorage.setItem('vaskel:lastSeenVersion', '999.0.0');
      }, language);
      await page.reload();
      await page.getByTestId('app-shell').waitFor({ timeout: 60_000 });
      const name = (what) => join(dir, `${what}-10000-${theme}-${language}.png`);
      await openGraph(page);
      await page.getByTestId('graph-canvas').waitFor();
      // A picture of the layout as it is after at most a minute and a half.
      for (let i = 0; i < 900; i++) {
        const p = await probe(page);
        if (p && p.nodes.length && p.settled) break;
        await page.waitForTimeout(100);
      }
      await page.screenshot({ path: name('graph') });
      await page.getByTestId('graph-find').fill('project');
      await page.getByTestId('graph-find').press('Enter');
      await page.waitForTimeout(400);
      await page.screenshot({ path: name('graph-find') });
      // Back to the note and its local graph.
      await page.keyboard.press('Control+[');
      const section = page.locator('[data-pane][data-current="true"] [data-testid="local-graph"]');
      await section.scrollIntoViewIfNeeded();
      await section.getByTestId('local-graph-depth-2').click();
      await page.waitForTimeout(400);
      await section.scrollIntoViewIfNeeded();
      await page.screenshot({ path: name('local-graph') });
      await page
        .getByRole('button', { name: language === 'en' ? 'Library' : '资料库' })
        .first()
        .click();
      await page.locator('[data-view="library"] [data-testid="library-card"]').first().waitFor();
      await page.waitForTimeout(800);
      await page.screenshot({ path: name('library') });
      const folder = page.locator('[data-view="library"] [data-testid="library-card"][data-kind="folder"]').nth(1);
      await folder.hover();
      await page.waitForTimeout(600);
      await page.screenshot({ path: name('library-hover') });
      await folder.click();
      await page.waitForTimeout(800);
      await page.screenshot({ path: name('library-folder') });
      await page.locator('[data-view="library"] [data-testid="library-crumb"]').first().click();
      await page.close();
    }
  }
}

const hosts = [];
const serve = async (opts) => {
  const h = await serveDevhost(opts);
  hosts.push(h);
  return h;
};

const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(' ');
console.log(`machine load (1, 5, 15 min): ${load()}`);
try {
  const results = [];
  for (const notes of sizes) {
    const vault = makeVault(notes);
    let host = await serve({ devhost, web: dist, vault, home: join(work, `home-${notes}`) });
    let page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
    const t0 = performance.now();
    await invoke(host.url, 'link_graph');
    const backendMs = performance.now() - t0;
    const g = await measureGraph(page, host.url);
    await page.close();
    const bare = bareSizes.includes(notes) ? await measureBare(host.url) : null;
    host.stop();
    addShelf(vault);
    host = await serve({ devhost, web: dist, vault, home: join(work, `home-${notes}-shelf`) });
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByTestId('app-shell').waitFor({ timeout: 60_000 });
    const lib = await measureLibrary(page);
    await page.close();
    results.push({ notes, g, lib });
    console.log(
      `graph of ${notes} notes (${g.counts}; ${g.drawn} drawn), link_graph itself ${backendMs.toFixed(0)} ms:`,
    );
    console.log(
      `  first picture: ${(g.firstMs / 1000).toFixed(1)} s after the click; workers in the page: ${g.workers}`,
    );
    console.log(`  opening and settling: ${(g.settleMs / 1000).toFixed(1)} s, ${describe(g.settle)}`);
    if (bare)
      console.log(
        `  bare d3-force run: settled in ${(bare.settleMs / 1000).toFixed(1)} s, ${describe(bare.frames)}; ` +
          `settle ratio (ours / bare) ${(g.settleMs / bare.settleMs).toFixed(2)}, ` +
          `from our first picture (the bare run starts with its graph in hand) ${((g.settleMs - g.firstMs) / bare.settleMs).toFixed(2)}`,
      );
    console.log(`  panning the graph:        ${describe(g.panGraph)}`);
    console.log(`  zooming the graph:        ${describe(g.zoomGraph)}`);
    console.log(`  panning the static dots:  ${describe(g.panDots)}`);
    const ratios = (a, b) =>
      `p50 ${(median(a) / median(b)).toFixed(2)}, p95 ${(quantile(a, 0.95) / quantile(b, 0.95)).toFixed(2)}`;
    console.log(`  settle frames / static dots: ${ratios(g.settle, g.panDots)}`);
    console.log(
      `  pan ratio (graph / dots): ${ratios(g.panGraph, g.panDots)}, ` +
        `over 16.7 ms ${over(g.panGraph).toFixed(1)} % vs ${over(g.panDots).toFixed(1)} %`,
    );
    console.log(`  zoom ratio (zoom / pan of the graph): ${ratios(g.zoomGraph, g.panGraph)}`);
    console.log(
      `library of a folder of ${FOLDER_NOTES} notes scrolled to its end in ${lib.ms.toFixed(0)} ms (${lib.cards} cards mounted at the end): ${describe(lib.frames)}`,
    );
    if (shots && notes === Math.max(...sizes)) await takeShots(host.url, shots);
    host.stop();
  }
  if (results.length > 1) {
    const [a, b] = [results[0], results[results.length - 1]];
    console.log(
      `growth from ${a.notes} to ${b.notes} notes: settle time ${(b.g.settleMs / a.g.settleMs).toFixed(2)}x, ` +
        `settle frames over 16.7 ms ${over(a.g.settle).toFixed(1)} % -> ${over(b.g.settle).toFixed(1)} %, ` +
        `pan p50 ${(median(b.g.panGraph) / median(a.g.panGraph)).toFixed(2)}x, ` +
        `library scroll p50 ${(median(b.lib.frames) / median(a.lib.frames)).toFixed(2)}x`,
    );
  }
  console.log(`machine load at the end (1, 5, 15 min): ${load()}`);
} finally {
  for (const h of hosts) h.stop();
  await browser.close();
  try {
    rmSync(work, { recursive: true, force: true });
  } catch (e) {
    console.error(`left ${work}: ${e.message}`);
  }
}
