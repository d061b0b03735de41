// The search panel's answer to the frame that paints it, in chromium driven
// over its own debugging protocol with no network tracking. The browser's
// tools keep a copy of every reply they see: with the tracking on (as
// playwright has it, in bench/search.mjs) chromium decodes a 1-2 MB answer
// a second time on the page's thread, 8-12 ms that often land before the
// frame and that a user's window never spends. Here only the page's own
// work is timed: from the last byte of the answer (the resource timing's
// responseEnd) to the start of the frame whose summary shows it done.
// Builds take turns, query by query. Prints medians and the ratio; asserts
// nothing.
//
//   npm run build && node bench/searchPaint.mjs [-- --notes 10000 --reps 4]
//   VASKEL_DEVHOST, VASKEL_GENVAULT   the binaries (default: ../build)
//   VASKEL_BENCH_BEFORE               an earlier build's dist, timed alongside
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveDevhost } from './devhost.mjs';
import { launchUntracked } from './untracked.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = resolve(here, '..');
const dist = process.env.VASKEL_DIST ?? join(web, 'dist');
const before = process.env.VASKEL_BENCH_BEFORE;
const devhost = process.env.VASKEL_DEVHOST ?? resolve(web, '../build/vaskel-devhost');
const genvault = process.env.VASKEL_GENVAULT ?? resolve(web, '../build/bench/vaskel-genvault');
const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const notes = Number(arg('notes', '10000'));
const reps = Number(arg('reps', '4'));
const QUERIES = ['signal', 'careful routine', 'portal sensor', 'mirror'];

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

const work = mkdtempSync(join(tmpdir(), 'vaskel-search-paint-'));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const vault = join(work, 'vault');
if (spawnSync(genvault, ['--out', vault, '--notes', String(notes), '--seed', '7'], { stdio: 'ignore' }).status !== 0)
  throw new Error('vault generation failed');
mkdirSync(join(vault, '.vaskel'), { recursive: true });

const builds = [{ label: 'this build', dist }];
if (before) builds.push({ label: 'before', dist: before });
const hosts = [];
// Each page brings itself to the front to be evaluated: a page behind another gets no frames.
const send = (method, params, page) => page.send(method, params);
const run = (page, expression) => page.evaluate(expression);
const browser = await launchUntracked(work);
try {
  const setups = [];
  for (const build of builds) {
    const host = await serveDevhost({ devhost, web: build.dist, vault, home: join(work, `home-${hosts.length}`) });
    hosts.push(host);
    const page = await browser.newPage();
    const s = page;
    await page.goto(host.url);
    await page.waitFor('!!document.querySelector("[data-testid=app-shell]")');
    for (const type of ['rawKeyDown', 'keyUp'])
      await send(
        'Input.dispatchKeyEvent',
        { type, key: 'K', code: 'KeyK', modifiers: 2 | 8, windowsVirtualKeyCode: 75 },
        s,
      );
    await sleep(500);
    setups.push({ label: build.label, s, after: [] });
  }

  for (let rep = 0; rep < reps; rep++) {
    for (const query of QUERIES) {
      for (const setup of setups) {
        const { s } = setup;
        await run(s, 'document.querySelector("[data-testid=search-input]").select()');
        await send('Input.insertText', { text: query.slice(0, -1) }, s);
        await sleep(800);
        // Done at the first frame after the answer's last byte whose summary
        // is no longer dimmed: the answer is in the rows it paints.
        await run(
          s,
          `performance.clearResourceTimings(); window.__painted = new Promise((done) => {
            const frame = () => {
              const answer = performance.getEntriesByType('resource').filter((e) => e.name.includes('/invoke/search_vault')).pop();
              const summary = document.querySelector('[data-testid="search-summary"]');
              if (answer && answer.responseEnd > 0 && summary && !summary.classList.contains('opacity-50'))
                done(performance.now() - answer.responseEnd);
              else requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
          }); 0`,
        );
        await send('Input.insertText', { text: query.slice(-1) }, s);
        setup.after.push(await run(s, 'window.__painted'));
      }
    }
  }
  console.log(`\n${notes} notes, answer to the frame that paints it, medians over ${reps} × ${QUERIES.length} queries`);
  for (const { label, after } of setups) console.log(`${label.padEnd(10)} ${median(after).toFixed(1)} ms`);
  if (setups.length > 1)
    console.log(`this build / before: ${(median(setups[0].after) / median(setups[1].after)).toFixed(2)}`);
} finally {
  await browser.close();
  for (const host of hosts) await host.stop();
  rmSync(work, { recursive: true, force: true });
}
