// The palette's quick search and the search panel's full search on the
// generated vaults, in chromium against the real command layer: from the
// last keystroke of a query to the frame that shows its results, against
// the back end's own time for the same query (one call over the same HTTP
// bridge). The difference is the front end's cost, its settle pause
// included (120 ms in the palette, 180 ms in the panel). The page's own
// request splits it: key to request sent (the pause and what runs before
// it), the request as the page sees it, and its answer to the start of the
// frame that paints the results, the front end's share once the pause is
// over (one frame at most when the results are ready for the first frame
// after the answer). Prints medians; asserts nothing.
//
//   npm run build && node bench/search.mjs [-- --notes 1000,10000 --reps 5 --profile FILE]
//   VASKEL_DEVHOST, VASKEL_GENVAULT   the binaries (default: ../build)
//   VASKEL_BENCH_BEFORE               an earlier build's dist, timed alongside
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDevhost } from './devhost.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = resolve(here, '..');
// VASKEL_DIST: another build of the page, to set two builds side by side.
const dist = process.env.VASKEL_DIST ?? join(web, 'dist');
// VASKEL_BENCH_BEFORE: an earlier build's dist, timed in the same run, its
// keys interleaved with this build's.
const before = process.env.VASKEL_BENCH_BEFORE;
const devhost = process.env.VASKEL_DEVHOST ?? resolve(web, '../build/vaskel-devhost');
const genvault = process.env.VASKEL_GENVAULT ?? resolve(web, '../build/bench/vaskel-genvault');

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const sizes = arg('notes', '1000,10000').split(',').map(Number);
const reps = Number(arg('reps', '5'));
// A CPU profile of the page over the timed keys, for finding where the
// front end's share goes (load it in the browser's developer tools).
const PROFILE = arg('profile', null);
const QUERIES = ['signal', 'careful routine', 'portal sensor', 'mirror'];
const PALETTE_PAUSE = 120;
const PANEL_PAUSE = 180;

for (const [what, file] of [
  ['dev host', devhost],
  ['vault generator', genvault],
  ['built page', join(dist, 'index.html')],
]) {
  if (!existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first`);
    process.exit(1);
  }
}

const work = mkdtempSync(join(tmpdir(), 'vaskel-search-bench-'));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function makeVault(notes) {
  const dir = join(work, `vault-${notes}`);
  const r = spawnSync(genvault, ['--out', dir, '--notes', String(notes), '--seed', '7'], { stdio: 'ignore' });
  if (r.status !== 0) throw new Error('vault generation failed');
  mkdirSync(join(dir, '.vaskel'), { recursive: true });
  return dir;
}

async function invoke(url, command, args) {
  const t0 = performance.now();
  const r = await fetch(new URL(`/invoke/${command}`, url), { method: 'POST', body: JSON.stringify(args) });
  const reply = await r.json();
  return { ms: performance.now() - t0, value: reply.value };
}

// Types all but the last character, lets it settle, then times the last
// key to the first frame whose rows show `done(…)` true; with when the
// page's last `command` request after the key was sent and answered.
async function timeLastKey(page, input, query, check, command) {
  await page.fill(input, query.slice(0, -1));
  await page.waitForTimeout(700);
  const armed = page.evaluate(
    ({ check, command }) =>
      new Promise((resolveMs) => {
        const test = new Function('return ' + check)();
        window.__answers = 0;
        window.__quickAnswers = 0;
        let t0 = 0;
        const done = () => {
          const t1 = performance.now();
          const asked = performance
            .getEntriesByType('resource')
            .filter((e) => e.name.includes(`/invoke/${command}`) && e.startTime >= t0)
            .pop();
          resolveMs({
            ms: t1 - t0,
            sent: asked ? asked.startTime - t0 : NaN,
            request: asked ? asked.responseEnd - asked.startTime : NaN,
            after: asked ? shown - asked.responseEnd : NaN,
          });
        };
        // The start of the frame that paints the results.
        let shown = 0;
        const onKey = () => {
          performance.clearResourceTimings();
          t0 = performance.now();
          window.removeEventListener('keydown', onKey, true);
          const frame = () => {
            if (!test()) return void requestAnimationFrame(frame);
            shown = performance.now();
            requestAnimationFrame(done);
          };
          requestAnimationFrame(frame);
        };
        window.addEventListener('keydown', onKey, true);
      }),
    { check, command },
  );
  await page.focus(input);
  await page.keyboard.press('End');
  await page.keyboard.type(query.slice(-1));
  return armed;
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
});

// Each build gets its own host on the same vault; their keys interleave.
const builds = [{ label: 'this build', dist }];
if (before) builds.push({ label: 'before', dist: before });

const rows = [];
try {
  for (const notes of sizes) {
    const vault = makeVault(notes);
    const setups = [];
    for (const build of builds) {
      const host = await serveDevhost({
        devhost,
        web: build.dist,
        vault,
        home: join(work, `home-${notes}-${setups.length}`),
      });
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      // Counts the search answers the page receives, full and quick apart, as
      // they arrive: counted in the next frame instead, the frame that paints
      // an answer would not see it counted and the check would pass a frame late.
      await page.addInitScript(() => {
        const fetch0 = window.fetch.bind(window);
        window.__answers = 0;
        window.__quickAnswers = 0;
        window.fetch = (input, init) => {
          const p = fetch0(input, init);
          if (String(input).includes('/invoke/search_vault'))
            p.then(
              () => window.__answers++,
              () => {},
            );
          if (String(input).includes('/invoke/search_notes'))
            p.then(
              () => window.__quickAnswers++,
              () => {},
            );
          return p;
        };
      });
      await page.goto(host.url);
      await page.waitForSelector('[data-testid="app-shell"]', { timeout: 120_000 });
      const cdp = PROFILE && setups.length === 0 ? await page.context().newCDPSession(page) : null;
      if (cdp) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
      }
      const quick = { ui: [], back: [], sent: [], request: [], after: [] };
      const full = { ui: [], back: [], sent: [], request: [], after: [] };
      setups.push({ label: build.label, host, page, cdp, quick, full });
    }
    const keep = (into, r) => {
      into.ui.push(r.ms);
      into.sent.push(r.sent);
      into.request.push(r.request);
      into.after.push(r.after);
    };
    const url = setups[0].host.url;
    for (let rep = 0; rep < reps; rep++) {
      for (const query of QUERIES) {
        const hits = (await invoke(url, 'search_notes', { query, limit: 12 })).value;
        const quickBack = (await invoke(url, 'search_notes', { query, limit: 12 })).ms;
        const ids = JSON.stringify(hits.map((h) => `note:${h.rel}`));
        const res = (await invoke(url, 'search_vault', { query, folder: null, tag: null })).value;
        const fullBack = (await invoke(url, 'search_vault', { query, folder: null, tag: null })).ms;
        const summary = `${res.totalLines} lines in ${res.totalNotes} notes`;
        for (const { page, quick, full } of setups) {
          quick.back.push(quickBack);
          full.back.push(fullBack);
          await page.keyboard.press('Control+k');
          await page.waitForSelector('[data-testid="palette-input"]');
          // Done once a quick search answered after the key and its hits show:
          // the prefix's hits may be the same.
          const check = `() => window.__quickAnswers > 0 && JSON.stringify([...document.querySelectorAll('[data-testid="palette-row"][data-row-id^="note:"]')].map((e) => e.getAttribute('data-row-id'))) === ${JSON.stringify(ids)}`;
          keep(quick, await timeLastKey(page, '[data-testid="palette-input"]', query, check, 'search_notes'));
          await page.keyboard.press('Escape');

          if (!(await page.$('[data-testid="search-input"]'))) await page.keyboard.press('Control+Shift+k');
          await page.waitForSelector('[data-testid="search-input"]');
          // Done once a search answered after the key and its answer shows:
          // the prefix's answer may look the same.
          const checkFull = `() => {
            const s = document.querySelector('[data-testid="search-summary"]');
            return window.__answers > 0 && !s?.classList.contains('opacity-50') && !!s?.textContent?.startsWith(${JSON.stringify(summary)});
          }`;
          keep(full, await timeLastKey(page, '[data-testid="search-input"]', query, checkFull, 'search_vault'));
        }
      }
    }
    for (const { label, host, page, cdp, quick, full } of setups) {
      if (cdp) writeFileSync(`${PROFILE}.${notes}`, JSON.stringify((await cdp.send('Profiler.stop')).profile));
      rows.push({ notes, label, quick, full });
      await page.close();
      await host.stop();
    }
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}

const f = (n) => n.toFixed(0).padStart(6);
console.log(`\nlast key to results painted, medians over ${reps} × ${QUERIES.length} queries (ms)`);
console.log(
  'notes  build      | palette  back end  front end (less 120 pause) | panel  back end  front end (less 180 pause)',
);
const name = (notes, label) => `${String(notes).padEnd(6)} ${label.padEnd(10)}`;
for (const { notes, label, quick, full } of rows) {
  const [qu, qb, fu, fb] = [median(quick.ui), median(quick.back), median(full.ui), median(full.back)];
  console.log(
    `${name(notes, label)} | ${f(qu)} ${f(qb)}   ${f(qu - qb)} (${f(qu - qb - PALETTE_PAUSE)})          | ${f(fu)} ${f(fb)}   ${f(fu - fb)} (${f(fu - fb - PANEL_PAUSE)})`,
  );
}
console.log(
  "\nthe same keys split by the page's own request (ms): key to sent | request | answer to the frame that paints it",
);
for (const { notes, label, quick, full } of rows) {
  const part = (x) => `${f(median(x.sent))} ${f(median(x.request))} ${f(median(x.after))}`;
  console.log(`${name(notes, label)} | palette ${part(quick)}   | panel ${part(full)}`);
}
if (before) {
  console.log('\nthis build / before, last key to results painted:');
  for (const a of rows.filter((r) => r.label === 'this build')) {
    const b = rows.find((r) => r.notes === a.notes && r.label === 'before');
    const ratio = (x, y) => (median(x) / median(y)).toFixed(2);
    console.log(
      `${String(a.notes).padEnd(6)} palette ${ratio(a.quick.ui, b.quick.ui)}   panel ${ratio(a.full.ui, b.full.ui)}`,
    );
  }
}
const mine = rows.filter((r) => r.label === 'this build');
if (mine.length > 1) {
  const [a, b] = [mine[0], mine[mine.length - 1]];
  const grow = (x, y) => (median(y) / median(x)).toFixed(1);
  console.log(
    `growth ${a.notes} -> ${b.notes}: palette ×${grow(a.quick.ui, b.quick.ui)} (back end ×${grow(a.quick.back, b.quick.back)}), panel ×${grow(a.full.ui, b.full.ui)} (back end ×${grow(a.full.back, b.full.back)})`,
  );
}
