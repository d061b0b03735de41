// The agent activity window following an agent's writes, in chromium
// against the real command layer: 1,000 writes are appended to the vault's
// activity log at a steady rate while the window is open, and the page
// records its frame times and when each write first shows as the newest
// line of the window. Frames are set against the same window open with no
// writes coming in; the time to show a line against the 2 s poll, whose
// wait alone averages half of it. Prints figures; asserts nothing.
//
// The main thread's own work (script, style, layout, from the page's
// performance counters) is printed beside the frames, as software
// compositing of the dialog's blurred backdrop (no GPU here) weighs on
// frames but not on it; `--no-blur` turns the backdrop blur off to show
// its share.
//
//   npm run build && node bench/activity.mjs [-- --writes 1000 --rate 25 --no-blur --profile FILE]
//   VASKEL_DEVHOST   the dev host (default: ../build/vaskel-devhost)
//   VASKEL_DIST      the built page (default: dist)
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const WRITES = Number(arg('writes', '1000'));
const RATE = Number(arg('rate', '25'));
const NO_BLUR = process.argv.includes('--no-blur');
// A CPU profile of the page while it follows the writes, for finding where
// its time goes (load it in the browser's developer tools).
const PROFILE = arg('profile', null);
const TRACE = arg('trace', null);
const IDLE_MS = 5_000;
const POLL_MS = 2_000;

for (const [what, file] of [
  ['dev host', devhost],
  ['built page', join(dist, 'index.html')],
]) {
  if (!existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first`);
    process.exit(1);
  }
}

const work = mkdtempSync(join(tmpdir(), 'vaskel-activity-bench-'));
const vault = join(work, 'vault');
const name = (k) => `w${String(k).padStart(4, '0')}`;
// The notes the agent writes, one per write, all in one open folder.
mkdirSync(join(vault, 'notes', 'work'), { recursive: true });
mkdirSync(join(vault, '.vaskel'), { recursive: true });
for (let k = 0; k < WRITES; k++)
  writeFileSync(join(vault, 'notes', 'work', `${name(k)}.md`), `# ${name(k)}\n\nA line.\n`);
const log = join(vault, '.vaskel', 'agent-log.jsonl');

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => (xs.length ? sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))] : NaN);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
});
const host = await serveDevhost({ devhost, web: dist, vault, home: join(work, 'home') });
const invoke = (command, args = {}) =>
  fetch(new URL(`/invoke/${command}`, host.url), { method: 'POST', body: JSON.stringify(args) }).then((r) => r.json());

let result;
try {
  // An agent connection: the activity log is read only while one exists.
  const started = await invoke('mcp_server_start');
  if (!started.ok) throw new Error(`agent server did not start: ${JSON.stringify(started.error)}`);

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(host.url);
  await page.waitForSelector('[data-testid="app-shell"]', { timeout: 120_000 });
  await page.waitForSelector('[data-testid="mcp-indicator"][data-state="server"]', { timeout: 30_000 });
  await page.click('[role="treeitem"][data-rel="work"]');
  await page.keyboard.press('Control+k');
  await page.fill('[data-testid="palette-input"]', '');
  await page.click('[data-testid="palette-row"][data-row-id="agent-activity"]');
  await page.waitForSelector('[data-testid="activity-dialog"]');
  if (NO_BLUR) await page.addStyleTag({ content: '* { backdrop-filter: none !important; }' });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const counters = async () =>
    Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

  // Frames and the first sight of each write as the newest line.
  await page.evaluate(() => {
    const b = (window.__bench = { on: true, frames: [], seen: {}, longTasks: [] });
    let last = performance.now();
    const frame = (t) => {
      b.frames.push(t - last);
      last = t;
      if (b.on) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new PerformanceObserver((list) => list.getEntries().forEach((e) => b.longTasks.push(e.duration))).observe({
      entryTypes: ['longtask'],
    });
    const dialog = document.querySelector('[data-testid="activity-dialog"]');
    new MutationObserver(() => {
      const first = dialog.querySelector('[data-testid="activity-sentence"]');
      const m = /w(\d{4})/.exec(first?.textContent ?? '');
      if (!m) return;
      const now = Date.now();
      for (let k = Number(m[1]); k >= 0 && b.seen[k] === undefined; k--) b.seen[k] = now;
    }).observe(dialog, { subtree: true, childList: true, characterData: true });
  });

  let last = await counters();
  const take = async () => {
    const out = await page.evaluate(() => {
      const b = window.__bench;
      return { frames: b.frames.splice(0), longTasks: b.longTasks.splice(0) };
    });
    const now = await counters();
    out.work = Object.fromEntries(
      ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration'].map((k) => [
        k,
        (now[k] - last[k]) * 1000,
      ]),
    );
    last = now;
    return out;
  };

  await sleep(IDLE_MS);
  const idle = await take();
  if (TRACE)
    await browser.startTracing(page, {
      path: TRACE,
      categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'],
    });
  if (PROFILE) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
  }

  const appended = [];
  let at = 0;
  const t0 = Date.now();
  for (let k = 0; k < WRITES; k++) {
    const due = t0 + (k * 1000) / RATE;
    const wait = due - Date.now();
    if (wait > 0) await sleep(wait);
    at = Math.max(Date.now(), at + 1);
    appendFileSync(
      log,
      `${JSON.stringify({ kind: 'write', at, agent: 'Claude', rel: `work/${name(k)}.md`, before: null })}\n`,
    );
    appended.push(at);
  }
  // The last line shows within a poll or two.
  const deadline = Date.now() + 4 * POLL_MS + 5_000;
  while (Date.now() < deadline && !(await page.evaluate((k) => window.__bench.seen[k] !== undefined, WRITES - 1)))
    await sleep(100);
  const busy = await take();
  if (TRACE) await browser.stopTracing();
  if (PROFILE) writeFileSync(PROFILE, JSON.stringify((await cdp.send('Profiler.stop')).profile));
  const seen = await page.evaluate(() => window.__bench.seen);
  const reviewRows = await page.$$eval('[data-testid="review-row"]', (rows) => rows.length);
  await page.evaluate(() => (window.__bench.on = false));

  const shown = appended.map((a, k) => (seen[k] === undefined ? NaN : seen[k] - a)).filter((x) => !Number.isNaN(x));
  result = {
    idle,
    busy,
    shown,
    missing: WRITES - shown.length,
    reviewRows,
    seconds: (appended.at(-1) - appended[0]) / 1000,
  };
} finally {
  await browser.close();
  await host.stop();
  rmSync(work, { recursive: true, force: true, maxRetries: 5 });
}

const frameLine = (label, f) => {
  const over = f.frames.filter((d) => d > 16.7).length / f.frames.length;
  const missed = f.frames.filter((d) => d > 33.4).length / f.frames.length;
  const longMs = f.longTasks.reduce((s, d) => s + d, 0);
  console.log(
    `${label.padEnd(10)} frames ${String(f.frames.length).padStart(5)}  p50 ${pct(f.frames, 0.5).toFixed(1).padStart(5)} ms  p99 ${pct(f.frames, 0.99).toFixed(1).padStart(6)} ms  max ${Math.max(
      ...f.frames,
    )
      .toFixed(0)
      .padStart(
        4,
      )} ms  over 16.7 ms ${(over * 100).toFixed(1).padStart(5)} %  missed ${(missed * 100).toFixed(1).padStart(5)} %  long tasks ${f.longTasks.length} (${longMs.toFixed(0)} ms)`,
  );
  const w = f.work;
  console.log(
    `${''.padEnd(10)} main thread busy ${w.TaskDuration.toFixed(0)} ms: script ${w.ScriptDuration.toFixed(0)}, style ${w.RecalcStyleDuration.toFixed(0)}, layout ${w.LayoutDuration.toFixed(0)} ms`,
  );
  return { over, p99: pct(f.frames, 0.99), work: w };
};

const { idle, busy, shown } = result;
console.log(
  `\nactivity window following ${WRITES} agent writes at ${RATE}/s (${result.seconds.toFixed(1)} s)${NO_BLUR ? ', backdrop blur off' : ''}`,
);
const a = frameLine('idle', idle);
const b = frameLine('following', busy);
console.log(`frame p99 following / idle: ${(b.p99 / a.p99).toFixed(2)}`);
const perSecond = (w, ms) => (w.ScriptDuration + w.RecalcStyleDuration + w.LayoutDuration) / (ms / 1000);
console.log(
  `script + style + layout per second: idle ${perSecond(a.work, IDLE_MS).toFixed(0)} ms, following ${perSecond(b.work, result.seconds * 1000).toFixed(0)} ms; per write ${((b.work.ScriptDuration + b.work.RecalcStyleDuration + b.work.LayoutDuration) / WRITES).toFixed(2)} ms`,
);
console.log(
  `write to its line shown: p50 ${pct(shown, 0.5).toFixed(0)} ms  p95 ${pct(shown, 0.95).toFixed(0)} ms  max ${Math.max(...shown).toFixed(0)} ms  (${result.missing} never seen as newest)`,
);
console.log(
  `shown p50 / poll interval ${POLL_MS} ms: ${(pct(shown, 0.5) / POLL_MS).toFixed(2)} (the poll's wait alone gives 0.50)`,
);
console.log(`review list rows at the end: ${result.reviewRows}`);
