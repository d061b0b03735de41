// The tasks view on a project of 2,000 tasks across Tasks.md and
// Backlog.md, in chromium against the real command layer:
// - first paint of the list and of the board (from the press on "Tasks" to
//   the first frame with rows shown) against `project_issues` alone, as
//   the page sees it (its request, the answer and its parsing);
// - a status click to the board (and the list) painted again: at once, as
//   the view shows it before the back end answers, and settled, once the
//   line is written and the list read again;
// - frame times while the list and a board column scroll from top to
//   bottom, and how many rows are in the page while they do.
// Prints figures and ratios; asserts nothing.
//
//   npm run bench:tasks [-- --tasks 2000 --reps 5 --profile FILE --trace FILE]
//   VASKEL_DEVHOST   the dev host (default: ../build/vaskel-devhost)
//   VASKEL_DIST      the built page (default: dist)
//   VASKEL_BENCH_BEFORE  an earlier build's dist: its first paints and its
//                    `project_issues` are timed in the same run, one run of
//                    each build after the other, on the same vault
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
const before = process.env.VASKEL_BENCH_BEFORE ?? null;

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const TASKS = Number(arg('tasks', '2000'));
const REPS = Number(arg('reps', '5'));
// A CPU profile of the page over the first paints of the board, for finding
// where the time after the answer goes (load it in the developer tools).
const PROFILE = arg('profile', null);
// A timeline trace over the same first paints (style, layout, paint and
// script by frame); each run lies between the marks "tasks-press" and
// "tasks-painted".
const TRACE = arg('trace', null);

for (const [what, file] of [
  ['dev host', devhost],
  ['built page', join(dist, 'index.html')],
  ...(before ? [['earlier page', join(before, 'index.html')]] : []),
]) {
  if (!existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first`);
    process.exit(1);
  }
}

// Task lines as people write them: statuses, priorities, due dates, tags,
// a stamp, some nested subtasks and decision notes, a link now and then.
const BOXES = ['[ ]', '[ ]', '[ ]', '[/]', '[x]', '[x]', '[-]'];
const PRIORITIES = ['', '', ' !urgent', ' !high', ' !medium', ' !low'];
const WORDS = 'water prune plant sweep paint fix order call write read check plan move clean sort build'.split(' ');
function taskLines(count, seed) {
  const lines = [];
  for (let k = 0; k < count; k++) {
    const n = k + seed;
    const box = BOXES[n % BOXES.length];
    const depth = n % 5 === 4 ? '  ' : '';
    const words = Array.from({ length: 3 + (n % 9) }, (_, i) => WORDS[(n * 7 + i * 3) % WORDS.length]).join(' ');
    const link = n % 13 === 0 ? ` [the plan](Big/Plan.md)` : '';
    const tags = n % 3 === 0 ? ` #area${n % 6}` : '';
    const due = n % 4 === 0 ? ` @2026-0${1 + (n % 9)}-1${n % 9}` : '';
    const stamp = box === '[x]' ? ` ✓2026-01-0${1 + (n % 9)}T10:00` : ` ◷2026-01-0${1 + (n % 9)}`;
    lines.push(`${depth}- ${box} Task ${n} ${words}${link}${PRIORITIES[n % PRIORITIES.length]}${due}${tags}${stamp}`);
    if (n % 17 === 0) lines.push(`${depth}  - decided: keep it small`);
  }
  return lines;
}

const work = mkdtempSync(join(tmpdir(), 'vaskel-tasks-bench-'));
const vault = join(work, 'vault');
mkdirSync(join(vault, 'notes', 'Big'), { recursive: true });
mkdirSync(join(vault, '.vaskel'), { recursive: true });
writeFileSync(join(vault, 'notes', 'Big', '.vaskel-project'), '');
writeFileSync(join(vault, 'notes', 'Big', 'Plan.md'), '# Plan\n');
writeFileSync(join(vault, 'notes', 'Big', 'Backlog.md'), ['# Backlog', '', ...taskLines(TASKS / 2, 0), ''].join('\n'));
writeFileSync(
  join(vault, 'notes', 'Big', 'Tasks.md'),
  ['# Tasks', '', ...taskLines(TASKS / 2, TASKS / 2), ''].join('\n'),
);
writeFileSync(join(vault, 'notes', 'Start.md'), '# Start\n');

const step = (what) => process.stderr.write(`${what}…\n`);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
});
const host = await serveDevhost({ devhost, web: dist, vault, home: join(work, 'home') });
const hostBefore = before ? await serveDevhost({ devhost, web: before, vault, home: join(work, 'home-before') }) : null;

// In the page: resolves after the frame in which `ready()` first holds was
// painted (a message posted from requestAnimationFrame runs after the paint).
const AFTER_PAINT = `
  window.__afterPaint = (ready) => new Promise((resolve, reject) => {
    const give = performance.now() + 60000;
    const check = () => {
      if (performance.now() > give) return reject(new Error('never shown'));
      if (!ready()) return void requestAnimationFrame(check);
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve(performance.now());
        ch.port2.postMessage(0);
      });
    };
    check();
  });`;

let out;
try {
  const open = async (h) => {
    const p = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await p.addInitScript(AFTER_PAINT);
    await p.goto(h.url);
    await p.waitForSelector('[data-testid="app-shell"]', { timeout: 120_000 });
    return p;
  };
  const page = await open(host);
  const pageBefore = hostBefore ? await open(hostBefore) : null;
  // The page's own view of `project_issues`: request, answer and parsing.
  const issuesOf = async (page) => {
    const ms = await page.evaluate(async () => {
      const t0 = performance.now();
      const reply = await fetch('/invoke/project_issues', {
        method: 'POST',
        body: JSON.stringify({ rel: 'Big' }),
      }).then((x) => x.json());
      if (!reply.ok || reply.value.length === 0) throw new Error('no tasks');
      return performance.now() - t0;
    });
    return ms;
  };
  const issuesMs = [];
  const issuesMsBefore = [];
  for (let r = 0; r < REPS + 1; r++) {
    const ms = await issuesOf(page);
    if (r > 0) issuesMs.push(ms);
    if (pageBefore) {
      const msBefore = await issuesOf(pageBefore);
      if (r > 0) issuesMsBefore.push(msBefore);
    }
  }

  // Opening the view once stores the vault's scope key; the project is
  // then stored as the chosen scope, as choosing it in the view does.
  const scopeKeyOf = async (page) => {
    await page.click('[data-testid="sidebar"] >> text=Tasks');
    await page.waitForSelector('[data-view="projects"]');
    return page.evaluate(() => Object.keys(localStorage).find((k) => k.startsWith('vaskel.projects:')));
  };
  const scopeKey = await scopeKeyOf(page);
  const scopeKeyBefore = pageBefore ? await scopeKeyOf(pageBefore) : null;

  // From the press on "Tasks" to the first painted frame with tasks, in a
  // fresh page each time (the view stays mounted once shown).
  const firstPaintOn = async (page, scopeKey, mode, reps) => {
    const times = [];
    await page.bringToFront();
    for (let r = 0; r < reps; r++) {
      await page.evaluate(
        ([m, k]) => {
          localStorage.setItem('vaskel.projects.mode', m);
          localStorage.setItem(k, JSON.stringify({ selected: 'Big' }));
        },
        [mode, scopeKey],
      );
      await page.reload();
      await page.waitForSelector('[data-testid="app-shell"]');
      // The session brings the tasks tab back: closed, and the page started
      // again without it, so the view mounts on the press.
      const tab = page.getByRole('button', { name: 'Close Tasks' });
      if (await tab.count()) {
        await tab.first().click();
        await page.waitForTimeout(600);
        await page.reload();
        await page.waitForSelector('[data-testid="app-shell"]');
      }
      if (await page.locator('[data-view="projects"]').count()) throw new Error('the tasks view is already there');
      await page.waitForTimeout(300);
      const sel = mode === 'board' ? '[data-testid="issue-card"]' : '[data-testid="issue-row"]';
      times.push(
        await page.evaluate(async (s) => {
          const button = [...document.querySelectorAll('[data-testid="sidebar"] button')].find(
            (b) => b.textContent?.trim() === 'Tasks',
          );
          performance.clearResourceTimings();
          performance.mark('tasks-press');
          const t0 = performance.now();
          button.click();
          const t1 = await window.__afterPaint(() => document.querySelector(s));
          performance.mark('tasks-painted');
          const asked = performance.getEntriesByType('resource').find((e) => e.name.includes('/invoke/project_issues'));
          return [t1 - t0, asked ? asked.startTime - t0 : NaN, asked ? asked.responseEnd - t0 : NaN];
        }, sel),
      );
    }
    const rendered = await page.evaluate(
      (m) =>
        document.querySelectorAll(m === 'board' ? '[data-testid="issue-card"]' : '[data-testid="issue-row"]').length,
      mode,
    );
    return { times, rendered };
  };
  // With an earlier build, one run of each in turn.
  const firstPaint = async (mode) => {
    const runs = [];
    const runsBefore = [];
    let rendered = 0;
    for (let r = 0; r < REPS; r++) {
      const one = await firstPaintOn(page, scopeKey, mode, 1);
      runs.push(...one.times);
      rendered = one.rendered;
      if (pageBefore) runsBefore.push(...(await firstPaintOn(pageBefore, scopeKeyBefore, mode, 1)).times);
    }
    return {
      times: runs.map((t) => t[0]),
      asked: runs.map((t) => t[1]),
      answered: runs.map((t) => t[2]),
      rendered,
      before: runsBefore.map((t) => t[0]),
    };
  };

  // For scale: the library view of a folder of two notes, opened the same way.
  const libraryTimes = [];
  for (let r = 0; r < REPS; r++) {
    await page.reload();
    await page.waitForSelector('[data-testid="app-shell"]');
    const tab = page.getByRole('button', { name: /^Close (Tasks|Library)$/ });
    while (await tab.count()) {
      await tab.first().click();
      await page.waitForTimeout(100);
    }
    await page.waitForTimeout(600);
    await page.reload();
    await page.waitForSelector('[data-testid="app-shell"]');
    await page.waitForTimeout(300);
    libraryTimes.push(
      await page.evaluate(async () => {
        const button = [...document.querySelectorAll('[data-testid="sidebar"] button')].find(
          (b) => b.textContent?.trim() === 'Library',
        );
        const t0 = performance.now();
        button.click();
        return (await window.__afterPaint(() => document.querySelector('[data-testid="library-card"]'))) - t0;
      }),
    );
  }
  await page.getByRole('button', { name: 'Close Library' }).first().click();

  step('first paint of the list');
  const list = await firstPaint('list');
  step('first paint of the board');
  const cdp = PROFILE ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
  }
  if (TRACE)
    await browser.startTracing(page, {
      path: TRACE,
      categories: [
        'devtools.timeline',
        'blink.user_timing',
        'v8.execute',
        'disabled-by-default-devtools.timeline',
        'disabled-by-default-v8.cpu_profiler',
      ],
    });
  const board = await firstPaint('board');
  if (TRACE) await browser.stopTracing();
  // The rest is this build's alone, on the page in front.
  await pageBefore?.close();
  await page.bringToFront();
  if (cdp) writeFileSync(PROFILE, JSON.stringify((await cdp.send('Profiler.stop')).profile));

  // A status change, by the click the user makes, to the frame that shows it
  // and to the frame after the back end wrote it and the list was read again.
  const statusChange = async (mode) => {
    const shown = [];
    const settled = [];
    for (let r = 0; r < REPS; r++) {
      await page.waitForTimeout(700);
      const t = await page.evaluate(async (m) => {
        const settle = (t0) =>
          new Promise((resolve, reject) => {
            const check = () => {
              const done = performance
                .getEntriesByType('resource')
                .some((e) => e.name.includes('/invoke/project_issues') && e.startTime > t0 && e.responseEnd > 0);
              if (done) window.__afterPaint(() => true).then(resolve);
              else if (performance.now() - t0 > 60000)
                reject(
                  new Error(
                    `never read again: ${performance
                      .getEntriesByType('resource')
                      .map((e) => e.name)
                      .join(' ')}`,
                  ),
                );
              else setTimeout(check, 2);
            };
            check();
          });
        performance.clearResourceTimings();
        if (m === 'list') {
          // Each run leaves one todo row fewer: when none is in view any
          // more, the list scrolls on (before the timing) to the next.
          const list = document.querySelector('[data-testid="issue-list"]');
          const todo = () => document.querySelector('[data-testid="issue-row"][data-status="todo"]');
          for (let k = 0; !todo() && k < 200; k++) {
            if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) throw new Error('no todo task left');
            list.scrollTop += list.clientHeight;
            await new Promise((r2) => requestAnimationFrame(() => requestAnimationFrame(r2)));
          }
          const row = todo();
          const key = row.getAttribute('data-issue-key');
          const t0 = performance.now();
          row.querySelector('[data-testid="issue-status"]').click();
          const t1 = await window.__afterPaint(
            () =>
              document.querySelector(`[data-issue-key="${CSS.escape(key)}"]`)?.getAttribute('data-status') === 'doing',
          );
          const t2 = await settle(t0);
          return [t1 - t0, t2 - t0];
        }
        // The board: the task menu's "Done" on the first todo card.
        const card = document.querySelector(
          '[data-testid="board-column"][data-status="todo"] [data-testid="issue-card"]',
        );
        const key = card.getAttribute('data-issue-key');
        card.dispatchEvent(
          new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 300 }),
        );
        await new Promise((r2) => requestAnimationFrame(() => requestAnimationFrame(r2)));
        const item = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.trim() === 'Done');
        // The card leaves its column and the done column counts one more
        // (where it lands there may be out of view, so not rendered).
        const count = () =>
          Number(
            document.querySelector('[data-testid="board-column"][data-status="done"] [data-testid="column-count"]')
              .textContent,
          );
        const before = count();
        const t0 = performance.now();
        item.click();
        const t1 = await window.__afterPaint(
          () =>
            count() === before + 1 &&
            !document.querySelector(
              `[data-testid="board-column"][data-status="todo"] [data-issue-key="${CSS.escape(key)}"]`,
            ),
        );
        const t2 = await settle(t0);
        return [t1 - t0, t2 - t0];
      }, mode);
      shown.push(t[0]);
      settled.push(t[1]);
    }
    return { shown, settled };
  };

  // Scrolling a container from top to bottom, 100 px a frame.
  const scroll = async (selector) =>
    page.evaluate(async (s) => {
      const el = document.querySelector(s);
      el.scrollTop = 0;
      const frames = [];
      let rows = 0;
      let last = performance.now();
      await new Promise((resolve) => {
        const step = (t) => {
          frames.push(t - last);
          last = t;
          rows = Math.max(rows, el.querySelectorAll('[data-issue-key]').length);
          if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) return resolve();
          el.scrollTop += 100;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      });
      return { frames: frames.slice(1), rows, height: el.scrollHeight };
    }, selector);

  step('status changes on the board');
  const boardStatus = await statusChange('board');
  step('scrolling');
  const boardScroll = await scroll('[data-testid="board-column"][data-status="todo"] [role="list"]');
  await page.click('[data-testid="tasks-mode"] [data-value="list"]');
  await page.click('[data-testid="tasks-filter"] [data-value="all"]');
  await page.waitForSelector('[data-testid="issue-row"]');
  step('status changes in the list');
  const listStatus = await statusChange('list');
  const listScroll = await scroll('[data-testid="issue-list"]');
  const total = await page.evaluate(async () => {
    const reply = await fetch('/invoke/project_issues', { method: 'POST', body: JSON.stringify({ rel: 'Big' }) }).then(
      (x) => x.json(),
    );
    return reply.value.length;
  });
  out = {
    libraryTimes,
    issuesMs,
    issuesMsBefore,
    list,
    board,
    boardStatus,
    listStatus,
    boardScroll,
    listScroll,
    total,
  };
} finally {
  await browser.close();
  await host.stop();
  await hostBefore?.stop();
  rmSync(work, { recursive: true, force: true });
}

const { libraryTimes, issuesMs, issuesMsBefore, list, board, boardStatus, listStatus, boardScroll, listScroll, total } =
  out;
const issues = median(issuesMs);
const f = (ms) => `${ms.toFixed(0).padStart(4)} ms`;
console.log(`\ntasks view on a project of ${total} tasks (Tasks.md and Backlog.md), ${REPS} runs each, medians`);
console.log(`project_issues as the page sees it          ${f(issues)}`);
console.log(`for scale: the library of two notes, opened ${f(median(libraryTimes))}`);
console.log(
  `first paint of the list                     ${f(median(list.times))}   / project_issues ${(median(list.times) / issues).toFixed(2)}   (${list.rendered} rows in the page)`,
);
const when = (p) => `(asked at ${median(p.asked).toFixed(0)} ms, answered at ${median(p.answered).toFixed(0)} ms)`;
console.log(`    ${when(list)} list, ${when(board)} board`);
console.log(
  `first paint of the board                    ${f(median(board.times))}   / project_issues ${(median(board.times) / issues).toFixed(2)}   (${board.rendered} cards in the page)`,
);
console.log(`board: status click to painted at once      ${f(median(boardStatus.shown))}`);
console.log(
  `board: status click to painted, settled     ${f(median(boardStatus.settled))}   / project_issues ${(median(boardStatus.settled) / issues).toFixed(2)}`,
);
console.log(`list:  status click to painted at once      ${f(median(listStatus.shown))}`);
console.log(
  `list:  status click to painted, settled     ${f(median(listStatus.settled))}   / project_issues ${(median(listStatus.settled) / issues).toFixed(2)}`,
);
const frames = (label, s) => {
  const missed = s.frames.filter((d) => d > 33.4).length / s.frames.length;
  console.log(
    `${label} scrolled ${s.height} px in ${s.frames.length} frames: p50 ${pct(s.frames, 0.5).toFixed(1)} ms  p95 ${pct(s.frames, 0.95).toFixed(1)} ms  max ${Math.max(...s.frames).toFixed(0)} ms  missed (over 33.4 ms) ${(missed * 100).toFixed(1)} %  at most ${s.rows} tasks in the page`,
  );
};
frames('list        ', listScroll);
frames('board column', boardScroll);
if (before) {
  const issuesBefore = median(issuesMsBefore);
  console.log(`\nthe earlier build (${before}), its runs taken in turn with these:`);
  console.log(`project_issues as the page sees it          ${f(issuesBefore)}`);
  for (const [label, x] of [
    ['list ', list],
    ['board', board],
  ])
    console.log(
      `first paint of the ${label}                    ${f(median(x.before))}   / project_issues ${(median(x.before) / issuesBefore).toFixed(2)}   this build / earlier ${(median(x.times) / median(x.before)).toFixed(2)}`,
    );
}
