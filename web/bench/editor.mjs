// The note pane's two editors in chromium against the real command layer.
//
// Rich editor, on a 100-line, a 2,000-line and a 20,000-line note and a 5 MB
// note of short paragraphs: keystroke
// to the next painted frame against a bare TipTap editor (same version,
// StarterKit only, bench/harness/bare.ts) holding the same document, and
// against a plain <textarea> holding the same text, p50 and p99 in one run, also while saves fire between the keys; the
// time from opening each note to its content painted, against bare TipTap
// opening the same Markdown (read by `marked`) and against read_note's own
// time, interleaved; and the Markdown serialisation each save runs (after an
// edit).
//
// Markdown source editor: the same keystroke figures on a 1 MB note (about
// 20,000 lines) and on a 100-line note, against the textarea and a bare
// CodeMirror 6 editor (same version, the Markdown language and line
// wrapping only) holding the same text, and the 1 MB note's opening against
// read_note's own time and the bare CodeMirror's opening of the text.
//
// Prints figures; asserts nothing.
//
//   npm run bench:editor [-- --keys 200 --opens 7 --only rich|source|open --sizes 100,2000,20000,5mb]
//   VASKEL_DEVHOST        the dev host binary (default: ../build/vaskel-devhost)
//   VASKEL_BENCH_BEFORE   an earlier build's dist folder: its openings and its
//                         rich editor's typing are measured too, interleaved,
//                         on a copy of the vault, against the same references
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDevhost } from './devhost.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = resolve(here, '..');
const dist = join(web, 'dist');
const pages = join(web, '.bench-dist');
const devhost = process.env.VASKEL_DEVHOST ?? resolve(web, '../build/vaskel-devhost');
const beforeDist = process.env.VASKEL_BENCH_BEFORE;

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const keys = Number(arg('keys', '200'));
const opens = Number(arg('opens', '7'));
const only = arg('only', 'both');
// Which notes the rich editor's runs take, by lines (the 5 MB note as "5mb").
const sizesWanted = arg('sizes', '100,2000,20000,5mb').split(',');

for (const [what, file] of [
  ['dev host', devhost],
  ['front end', join(dist, 'index.html')],
  ['bench pages', join(pages, 'bare.html')],
]) {
  if (!existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first`);
    process.exit(1);
  }
}

// A note of ordinary Markdown: headings, paragraphs, lists, tasks, links,
// quotes and code, line after line.
function noteText(lines) {
  const kinds = [
    (i) => `## Section ${i}`,
    (i) => `Paragraph ${i} with a [link](Other%20note.md) and some *emphasis* in it, and a few more words to read.`,
    (i) => `- item ${i} of a list, with \`code\` inside and a second clause after it`,
    (i) => `- [ ] task ${i} to do before the weekend, once the rest is done`,
    (i) => `> a quoted line, number ${i}, from somewhere else entirely, quoted in full`,
    (i) => `    indented code line ${i} = value * 2 + offset; // and a comment`,
    () => '',
  ];
  const out = [];
  for (let i = 0; i < lines; i++) out.push(kinds[i % kinds.length](i));
  return `${out.join('\n')}\n`;
}

// About 5 MB of short paragraphs under one heading.
function paragraphsText(count) {
  const out = ['## Section 0', ''];
  for (let i = 0; i < count; i++) out.push(`Short paragraph ${i} of a long log, with a few more words in it.`, '');
  return `${out.join('\n')}\n`;
}

const work = mkdtempSync(join(tmpdir(), 'vaskel-editor-bench-'));
const vault = join(work, 'vault');
mkdirSync(join(vault, 'notes'), { recursive: true });
mkdirSync(join(vault, '.vaskel'), { recursive: true });
const big = noteText(20_000);
writeFileSync(join(vault, 'notes', 'Big.md'), big);
writeFileSync(join(vault, 'notes', 'Small.md'), noteText(100));
writeFileSync(join(vault, 'notes', 'Medium.md'), noteText(2_000));
const huge = paragraphsText(76_000);
writeFileSync(join(vault, 'notes', 'Huge.md'), huge);
const sizes = [
  ['Small.md', noteText(100), '100-line note', '100'],
  ['Medium.md', noteText(2_000), '2,000-line note', '2000'],
  ['Big.md', big, '20,000-line note', '20000'],
  ['Huge.md', huge, '5 MB note', '5mb'],
]
  .filter(([, , , key]) => sizesWanted.includes(key))
  .map(([rel, text, label]) => [rel, text, label]);

const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const median = (list) => pct(list, 50);
const ms = (v) => `${v.toFixed(2)} ms`;

// Installs the probe: every keydown in the page is timed to the end of the
// next frame after it (a task posted from its animation frame runs once the
// frame's style, layout and paint are done, so layouts the page leaves to
// the frame count too).
async function installProbe(page) {
  await page.evaluate(() => {
    window.__lat = [];
    window.addEventListener(
      'keydown',
      (ev) => {
        const t0 = ev.timeStamp;
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => window.__lat.push(performance.now() - t0);
          ch.port2.postMessage(0);
        });
      },
      true,
    );
  });
}

async function typeKeys(page, n, { pauseEvery = 0, pauseMs = 0 } = {}) {
  await page.evaluate(() => (window.__lat = []));
  for (let i = 0; i < n; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(25);
    if (pauseEvery && (i + 1) % pauseEvery === 0) await page.waitForTimeout(pauseMs);
  }
  await page.waitForTimeout(100);
  return page.evaluate(() => window.__lat);
}

async function openNote(page, rel) {
  await page.locator(`[role="treeitem"][data-rel="${rel}"]`).click();
  // Notes open in the rich editor; this measures the Markdown source editor.
  const pane = page.locator(`[data-pane="vault:${rel}"] [data-testid="note-pane"]`);
  await pane.waitFor();
  if ((await pane.getAttribute('data-mode')) === 'rich') await page.getByTestId('source-toggle').first().click();
  await page.locator(`[data-pane="vault:${rel}"] .cm-line`).first().waitFor();
}

async function closeAll(page) {
  while ((await page.locator('[role="tab"]').count()) > 0) await page.keyboard.press('Control+w');
}

// The caret in the middle of the note, at the end of a line.
async function caretInMiddle(page, rel) {
  await page.evaluate((rel) => {
    const scroller = document.querySelector(`[data-pane="vault:${rel}"] [data-testid="note-pane"]`);
    scroller.scrollTop = scroller.scrollHeight / 2;
  }, rel);
  await page.waitForTimeout(200);
  const line = page.locator(`[data-pane="vault:${rel}"] .cm-line`).filter({ hasText: 'Paragraph' }).nth(3);
  await line.click();
  await page.keyboard.press('End');
}

async function textareaRun(page, text) {
  await page.evaluate((text) => {
    const ta = document.createElement('textarea');
    ta.id = 'bench-textarea';
    ta.value = text;
    Object.assign(ta.style, { position: 'fixed', inset: '40px', zIndex: 99999, font: '13px monospace' });
    document.body.append(ta);
    ta.focus();
    ta.setSelectionRange(text.length / 2, text.length / 2);
  }, text);
  const lat = await typeKeys(page, keys);
  await page.evaluate(() => document.getElementById('bench-textarea').remove());
  return lat;
}

// The bare CodeMirror reference for the source editor: the same text, the
// caret at the end of a paragraph line in the middle, the same keys.
async function bareSourceRun(page, bare, text) {
  await bare.bringToFront();
  await bare.evaluate((text) => window.bare.source(text), text);
  await bare.evaluate(() => {
    document.querySelector('#root .cm-scroller')?.scrollTo(0, 0);
    window.scrollTo(0, document.documentElement.scrollHeight / 2);
  });
  await bare.waitForTimeout(300);
  const line = bare.locator('#root .cm-line').filter({ hasText: 'Paragraph' }).nth(3);
  await line.click();
  await bare.keyboard.press('End');
  const lat = await typeKeys(bare, keys);
  await page.bringToFront();
  return lat;
}

// The bare TipTap reference: its own page (no back end), filled with the
// rich editor's document as HTML, the caret at the end of a paragraph in
// the middle, the same keys.
async function bareRun(page, bare, rel) {
  const html = await page.evaluate(
    (rel) => document.querySelector(`[data-pane="vault:${rel}"] .ProseMirror`).editor.getHTML(),
    rel,
  );
  await bare.bringToFront();
  await bare.evaluate((html) => window.bare.load(html), html);
  await bare.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
  await bare.waitForTimeout(300);
  const para = await bare.evaluateHandle(() =>
    [...document.querySelectorAll('.ProseMirror > p')].find((p) => {
      const r = p.getBoundingClientRect();
      return r.top > 40 && r.bottom < innerHeight - 40 && /^(Short p|P)aragraph /.test(p.textContent);
    }),
  );
  await para.asElement().click();
  await bare.keyboard.press('End');
  const lat = await typeKeys(bare, keys);
  await page.bringToFront();
  return lat;
}

// The window's one switch between the rich editor and the Markdown source.
async function setMode(page, mode) {
  await page.locator('[role="treeitem"][data-rel="Small.md"]').click();
  const pane = page.locator('[data-pane="vault:Small.md"] [data-testid="note-pane"]');
  await pane.waitFor();
  if ((await pane.getAttribute('data-mode')) !== mode) await page.getByTestId('source-toggle').first().click();
  await page.locator(`[data-pane="vault:Small.md"] [data-testid="note-pane"][data-mode="${mode}"]`).waitFor();
  await closeAll(page);
}

async function readNoteTimes(page, rel) {
  const times = [];
  for (let i = 0; i < opens; i++) {
    times.push(
      await page.evaluate(async (rel) => {
        const t = performance.now();
        const r = await fetch('/invoke/read_note', { method: 'POST', body: JSON.stringify({ rel }) });
        await r.text();
        return performance.now() - t;
      }, rel),
    );
  }
  return times;
}

// From the click on the note's row to the frame that shows its first heading.
async function richOpenTime(page, rel) {
  await page.bringToFront();
  await closeAll(page);
  await page.waitForTimeout(300);
  return page.evaluate(
    (rel) =>
      new Promise((ok) => {
        const row = document.querySelector(`[role="treeitem"][data-rel="${rel}"]`);
        const t0 = performance.now();
        const look = () => {
          const h = document.querySelector(`[data-pane="vault:${rel}"] .ProseMirror h2`);
          if (h && h.textContent.includes('Section 0')) requestAnimationFrame(() => ok(performance.now() - t0));
          else requestAnimationFrame(look);
        };
        row.click();
        requestAnimationFrame(look);
      }),
    rel,
  );
}

// Each note opened `opens` times in the rich editor, in the earlier build
// (if given) and in bare TipTap, one after another, so that all see the
// same load.
async function openingRuns(page, bare, before) {
  await setMode(page, 'rich');
  if (before) await setMode(before, 'rich');
  const rows = [];
  for (const [rel, text, label] of sizes) {
    await bare.evaluate(([rel, text]) => window.bare.keep(rel, text), [rel, text]);
    const read = median(await readNoteTimes(page, rel));
    const now = [];
    const then = [];
    const ref = [];
    for (let i = 0; i < opens; i++) {
      now.push(await richOpenTime(page, rel));
      if (before) then.push(await richOpenTime(before, rel));
      await bare.bringToFront();
      await bare.waitForTimeout(300);
      ref.push(await bare.evaluate((rel) => window.bare.open(rel), rel));
    }
    await bare.evaluate(() => window.bare.load(''));
    await closeAll(page);
    if (before) await closeAll(before);
    await page.bringToFront();
    const row = { label, open: median(now), bare: median(ref), read, before: before ? median(then) : null };
    rows.push(row);
    console.log(
      `rich, ${label}: open to painted median ${ms(row.open)}, bare TipTap ${ms(row.bare)}: ratio ${(row.open / row.bare).toFixed(2)}×` +
        (before ? `; before ${ms(row.before)}: ratio ${(row.before / row.bare).toFixed(2)}×` : '') +
        `; read_note alone ${ms(read)}`,
    );
  }
  console.log(
    `open against bare TipTap, 100 → 2,000 → 20,000 lines → 5 MB: ${rows.map((r) => `${(r.open / r.bare).toFixed(2)}×`).join(' → ')}` +
      (before ? `; before: ${rows.map((r) => `${(r.before / r.bare).toFixed(2)}×`).join(' → ')}` : ''),
  );
  console.log(`machine load after the openings: ${uptime()}`);
}

async function richCaretInMiddle(page, rel) {
  await page.evaluate((rel) => {
    const scroller = document.querySelector(`[data-pane="vault:${rel}"] [data-testid="note-pane"]`);
    scroller.scrollTop = scroller.scrollHeight / 2;
  }, rel);
  await page.waitForTimeout(300);
  const para = await page.evaluateHandle((rel) => {
    const scroller = document.querySelector(`[data-pane="vault:${rel}"] [data-testid="note-pane"]`);
    const box = scroller.getBoundingClientRect();
    const all = [...scroller.querySelectorAll('.ProseMirror > p')];
    return all.find((p) => {
      const r = p.getBoundingClientRect();
      return r.top > box.top + 40 && r.bottom < box.bottom - 40 && /^(Short p|P)aragraph /.test(p.textContent);
    });
  }, rel);
  await para.asElement().click();
  await page.keyboard.press('End');
}

// What each save of the pane runs: the editor's Markdown of the whole
// document, after an edit (one key typed before each run).
async function serialiseTimes(page, rel) {
  const times = [];
  for (let i = 0; i < opens; i++) {
    await page.keyboard.type('s');
    times.push(
      await page.evaluate((rel) => {
        const editor = document.querySelector(`[data-pane="vault:${rel}"] .ProseMirror`).editor;
        const t = performance.now();
        const text = editor.getMarkdown();
        const spent = performance.now() - t;
        if (!text.includes('Section 0')) throw new Error('no Markdown');
        return spent;
      }, rel),
    );
  }
  return times;
}

// The earlier build's typing on the same note, in its own page: keystroke to frame.
async function beforeTyping(before, rel) {
  await closeAll(before);
  await before.locator(`[role="treeitem"][data-rel="${rel}"]`).click();
  await before.locator(`[data-pane="vault:${rel}"] .ProseMirror h2`).first().waitFor();
  await before.bringToFront();
  await richCaretInMiddle(before, rel);
  const lat = await typeKeys(before, keys);
  await before.waitForTimeout(1200);
  await closeAll(before);
  return lat;
}

async function richRuns(page, bare, savesSoFar, earlier) {
  await setMode(page, 'rich');
  if (earlier) await setMode(earlier, 'rich');
  const rows = [];
  for (const [rel, text, label] of sizes) {
    await closeAll(page);
    await page.bringToFront();
    await page.locator(`[role="treeitem"][data-rel="${rel}"]`).click();
    await page.locator(`[data-pane="vault:${rel}"] .ProseMirror h2`).first().waitFor();
    await richCaretInMiddle(page, rel);
    const lat = await typeKeys(page, keys);
    await page.waitForTimeout(1200);
    const ref = await bareRun(page, bare, rel);
    const then = earlier ? await beforeTyping(earlier, rel) : null;
    await page.bringToFront();
    const base = await textareaRun(page, text);
    report(`rich, ${label}: keystroke to frame`, lat, base);
    reportBare(lat, ref);
    if (then) {
      report(`  before, ${label}: keystroke to frame`, then, base);
      reportBare(then, ref);
    }
    await richCaretInMiddle(page, rel);
    const before = savesSoFar();
    const withSaves = await typeKeys(page, keys, { pauseEvery: 20, pauseMs: 505 });
    report(`  with saves firing (${savesSoFar() - before} saves)`, withSaves, base);
    reportBare(withSaves, ref);
    await page.waitForTimeout(1200);
    await richCaretInMiddle(page, rel);
    const ser = await serialiseTimes(page, rel);
    console.log(`  Markdown serialisation per save: median ${ms(median(ser))}, max ${ms(Math.max(...ser))}`);
    await page.waitForTimeout(1200);
    rows.push({
      label,
      p50: pct(lat, 50),
      p99: pct(lat, 99),
      ser: median(ser),
      bare50: pct(lat, 50) / pct(ref, 50),
      bare99: pct(lat, 99) / pct(ref, 99),
      before50: then ? pct(then, 50) / pct(ref, 50) : null,
      before99: then ? pct(then, 99) / pct(ref, 99) : null,
    });
  }
  console.log('rich editor growth, 100 → 2,000 → 20,000 lines → 5 MB:');
  const line = (name, f) => console.log(`  ${name}: ${rows.map((r) => ms(f(r))).join(' → ')}`);
  line('keystroke p50', (r) => r.p50);
  line('keystroke p99', (r) => r.p99);
  line('serialisation', (r) => r.ser);
  console.log(
    `  keystroke against bare TipTap, p50: ${rows.map((r) => `${r.bare50.toFixed(2)}×`).join(' → ')}; p99: ${rows.map((r) => `${r.bare99.toFixed(2)}×`).join(' → ')}`,
  );
  if (earlier)
    console.log(
      `  before, against bare TipTap, p50: ${rows.map((r) => `${r.before50.toFixed(2)}×`).join(' → ')}; p99: ${rows.map((r) => `${r.before99.toFixed(2)}×`).join(' → ')}`,
    );
  console.log(`machine load after the typing: ${uptime()}`);
}

const reportBare = (lat, ref, what = 'bare TipTap') =>
  console.log(
    `    against ${what} (p50 ${ms(pct(ref, 50))}, p99 ${ms(pct(ref, 99))}): ratio p50 ${(pct(lat, 50) / pct(ref, 50)).toFixed(2)}, p99 ${(pct(lat, 99) / pct(ref, 99)).toFixed(2)}`,
  );

const report = (name, lat, base) =>
  console.log(
    `${name}: p50 ${ms(pct(lat, 50))}, p99 ${ms(pct(lat, 99))}  (textarea p50 ${ms(pct(base, 50))}, p99 ${ms(pct(base, 99))}; ratio p50 ${(pct(lat, 50) / pct(base, 50)).toFixed(2)}, p99 ${(pct(lat, 99) / pct(base, 99)).toFixed(2)})`,
  );

const uptime = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(' ');

const { url, stop } = await serveDevhost({ devhost, web: dist, vault, home: join(work, 'home') });
let stopBefore = () => {};
let beforeUrl = null;
if (beforeDist) {
  const copy = join(work, 'vault-before');
  cpSync(vault, copy, { recursive: true });
  const served = await serveDevhost({ devhost, web: beforeDist, vault: copy, home: join(work, 'home-before') });
  beforeUrl = served.url;
  stopBefore = served.stop;
}
// Chromium holds back a page's ordinary tasks after a key until its next
// frame. A page still drawing frames when the key's own frame is done (a
// glide, a blink, a transition) then runs the probe's posted task one frame
// late, although the key's frame was painted on time, and the probe counts
// that frame too. Without the hold-back the task runs once the key's frame
// is done, which is what the probe means to time.
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding',
    '--disable-features=DeferRendererTasksAfterInput',
  ],
});
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(url);
  await page.getByTestId('app-shell').waitFor({ timeout: 30_000 });
  await installProbe(page);
  const bare = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await bare.route('http://bare.invalid/**', (route) =>
    route.fulfill({ path: join(pages, new URL(route.request().url()).pathname) }),
  );
  await bare.goto('http://bare.invalid/bare.html');
  await bare.waitForFunction(() => document.body.dataset.ready === 'yes');
  await installProbe(bare);
  let before = null;
  if (beforeUrl) {
    before = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await before.goto(beforeUrl);
    await before.getByTestId('app-shell').waitFor({ timeout: 30_000 });
    await installProbe(before);
  }
  await page.bringToFront();
  let saves = 0;
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/invoke/save_note') saves++;
  });
  console.log(`machine load (1, 5, 15 min): ${uptime()}`);
  console.log(
    `1 MB note: ${(big.length / 1e6).toFixed(2)} MB, ${big.split('\n').length - 1} lines; ${keys} keystrokes per run`,
  );

  console.log(`5 MB note: ${(huge.length / 1e6).toFixed(2)} MB, ${huge.split('\n').length - 1} lines`);
  if (only !== 'source' && only !== 'rich') await openingRuns(page, bare, before);
  if (only !== 'source' && only !== 'open') await richRuns(page, bare, () => saves, before);
  // A labelled block, so that --only rich can leave it.
  source: {
    if (only === 'rich' || only === 'open') break source;
    await setMode(page, 'source');

    // Open to painted, against read_note alone.
    const readTimes = [];
    for (let i = 0; i < opens; i++) {
      readTimes.push(
        await page.evaluate(async () => {
          const t = performance.now();
          const r = await fetch('/invoke/read_note', { method: 'POST', body: JSON.stringify({ rel: 'Big.md' }) });
          await r.text();
          return performance.now() - t;
        }),
      );
    }
    const openTimes = [];
    for (let i = 0; i < opens; i++) {
      await closeAll(page);
      await page.waitForTimeout(300);
      const t = await page.evaluate(
        () =>
          new Promise((ok) => {
            const row = document.querySelector('[role="treeitem"][data-rel="Big.md"]');
            const t0 = performance.now();
            const look = () => {
              const line = document.querySelector('[data-pane="vault:Big.md"] .cm-line');
              if (line && line.textContent.includes('Section 0'))
                requestAnimationFrame(() => ok(performance.now() - t0));
              else requestAnimationFrame(look);
            };
            row.click();
            requestAnimationFrame(look);
          }),
      );
      openTimes.push(t);
    }
    const bareOpens = [];
    for (let i = 0; i < opens; i++) bareOpens.push(await bare.evaluate((text) => window.bare.openSource(text), big));
    await page.bringToFront();
    console.log(
      `open 1 MB note to painted: median ${ms(median(openTimes))}; read_note alone: median ${ms(median(readTimes))}; ratio ${(median(openTimes) / median(readTimes)).toFixed(2)}; bare CodeMirror opening the text: median ${ms(median(bareOpens))}, ratio ${(median(openTimes) / median(bareOpens)).toFixed(2)}`,
    );

    for (const [rel, text] of [
      ['Small.md', noteText(100)],
      ['Big.md', big],
    ]) {
      await closeAll(page);
      await openNote(page, rel);
      await caretInMiddle(page, rel);
      // Typed without a pause: the save waits until after the run.
      const lat = await typeKeys(page, keys);
      await page.waitForTimeout(1200);
      const base = await textareaRun(page, text);
      report(`keystroke to frame, ${rel === 'Big.md' ? '1 MB note' : '100-line note'}`, lat, base);
      reportBare(lat, await bareSourceRun(page, bare, text), 'bare CodeMirror');

      // Pauses of 505 ms every 20 keys let the save fire; the next keys are
      // typed while it runs.
      await caretInMiddle(page, rel);
      const before = saves;
      const withSaves = await typeKeys(page, keys, { pauseEvery: 20, pauseMs: 505 });
      report(`  with saves firing (${saves - before} saves)`, withSaves, base);
      await page.waitForTimeout(1200);
    }
  }
} finally {
  await browser.close();
  await stop();
  await stopBefore();
  rmSync(work, { recursive: true, force: true, maxRetries: 5 });
}
