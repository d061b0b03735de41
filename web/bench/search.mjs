// The palette's quick search and the search panel's full search on the
// generated vaults, in chromium against the real command layer: from the
// last keystroke of a query to the frame that shows its results, against
// the back end's own time for the same query (one call over the same HTTP
// bridge). The difference is the front end's cost, its settle pause
// included (120 ms in the palette, 180 ms in the panel). Prints medians;
// asserts nothing.
//
//   npm run build && node bench/search.mjs [-- --notes 1000,10000 --reps 5 --profile FILE]
//   VASKEL_DEVHOST, VASKEL_GENVAULT   the binaries (default: ../build)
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
// key to the first frame whose rows show `done(…)` true.
async function timeLastKey(page, input, query, check) {
  await page.fill(input, query.slice(0, -1));
  await page.waitForTimeout(700);
  const armed = page.evaluate(
    ({ check }) =>
      new Promise((resolveMs) => {
        const test = new Function('return ' + check)();
        window.__answers = 0;
        window.__quickAnswers = 0;
        let t0 = 0;
        const onKey = () => {
          t0 = performance.now();
          window.removeEventListener('keydown', onKey, true);
          const frame = () =>
            test() ? requestAnimationFrame(() => resolveMs(performance.now() - t0)) : requestAnimationFrame(frame);
          requestAnimationFrame(frame);
        };
        window.addEventListener('keydown', onKey, true);
      }),
    { check },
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

const rows = [];
try {
  for (const notes of sizes) {
    const vault = makeVault(notes);
    const host = await serveDevhost({ devhost, web: dist, vault, home: join(work, `home-${notes}`) });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    // Counts the search answers the page receives, full and quick apart.
    await page.addInitScript(() => {
      const fetch0 = window.fetch.bind(window);
      window.__answers = 0;
      window.__quickAnswers = 0;
      window.fetch = (input, init) => {
        const p = fetch0(input, init);
        if (String(input).includes('/invoke/search_vault'))
          p.then(
            () => requestAnimationFrame(() => window.__answers++),
            () => {},
          );
        if (String(input).includes('/invoke/search_notes'))
          p.then(
            () => requestAnimationFrame(() => window.__quickAnswers++),
            () => {},
          );
        return p;
      };
    });
    await page.goto(host.url);
    await page.waitForSelector('[data-testid="app-shell"]', { timeout: 120_000 });

    const cdp = PROFILE ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const quick = { ui: [], back: [] };
    const full = { ui: [], back: [] };
    for (let rep = 0; rep < reps; rep++) {
      for (const query of QUERIES) {
        const hits = (await invoke(host.url, 'search_notes', { query, limit: 12 })).value;
        quick.back.push((await invoke(host.url, 'search_notes', { query, limit: 12 })).ms);
        const ids = JSON.stringify(hits.map((h) => `note:${h.rel}`));
        await page.keyboard.press('Control+k');
        await page.waitForSelector('[data-testid="palette-input"]');
        // Done once a quick search answered after the key and its hits show:
        // the prefix's hits may be the same.
        const check = `() => window.__quickAnswers > 0 && JSON.stringify([...document.querySelectorAll('[data-testid="palette-row"][data-row-id^="note:"]')].map((e) => e.getAttribute('data-row-id'))) === ${JSON.stringify(ids)}`;
        quick.ui.push(await timeLastKey(page, '[data-testid="palette-input"]', query, check));
        await page.keyboard.press('Escape');

        const res = (await invoke(host.url, 'search_vault', { query, folder: null, tag: null })).value;
        full.back.push((await invoke(host.url, 'search_vault', { query, folder: null, tag: null })).ms);
        const summary = `${res.totalLines} lines in ${res.totalNotes} notes`;
        if (!(await page.$('[data-testid="search-input"]'))) await page.keyboard.press('Control+Shift+k');
        await page.waitForSelector('[data-testid="search-input"]');
        // Done once a search answered after the key and its answer shows:
        // the prefix's answer may look the same.
        const checkFull = `() => {
          const s = document.querySelector('[data-testid="search-summary"]');
          return window.__answers > 0 && !s?.classList.contains('opacity-50') && !!s?.textContent?.startsWith(${JSON.stringify(summary)});
        }`;
        full.ui.push(await timeLastKey(page, '[data-testid="search-input"]', query, checkFull));
      }
    }
    if (cdp) writeFileSync(`${PROFILE}.${notes}`, JSON.stringify((await cdp.send('Profiler.stop')).profile));
    rows.push({ notes, quick, full });
    await page.close();
    await host.stop();
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}

const f = (n) => n.toFixed(0).padStart(6);
console.log(`\nlast key to results painted, medians over ${reps} × ${QUERIES.length} queries (ms)`);
console.log('notes    | palette  back end  front end (less 120 pause) | panel  back end  front end (less 180 pause)');
for (const { notes, quick, full } of rows) {
  const [qu, qb, fu, fb] = [median(quick.ui), median(quick.back), median(full.ui), median(full.back)];
  console.log(
    `${String(notes).padEnd(8)} | ${f(qu)} ${f(qb)}   ${f(qu - qb)} (${f(qu - qb - PALETTE_PAUSE)})          | ${f(fu)} ${f(fb)}   ${f(fu - fb)} (${f(fu - fb - PANEL_PAUSE)})`,
  );
}
if (rows.length > 1) {
  const [a, b] = [rows[0], rows[rows.length - 1]];
  const grow = (x, y) => (median(y) / median(x)).toFixed(1);
  console.log(
    `growth ${a.notes} -> ${b.notes}: palette ×${grow(a.quick.ui, b.quick.ui)} (back end ×${grow(a.quick.back, b.quick.back)}), panel ×${grow(a.full.ui, b.full.ui)} (back end ×${grow(a.full.back, b.full.back)})`,
  );
}
