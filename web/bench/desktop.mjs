// Long notes in the desktop program itself (WebKitGTK), driven through
// WebKitWebDriver as the desktop suite drives it: a note of 1 MB and one of
// 5 MB (short paragraphs under a heading every 40 of them) against a small
// note, in the same window.
//
// For each note: the time from the click in the tree to its last paragraph
// in the editor; the longest the page went without running a timer while it
// opened (a page that runs no timer takes no input either); typing at its
// start, each key to the next frame, and the longest pause while typing and
// the save after it. For the 1 MB note and the small one: the PDF export
// through the note's menu and the save dialog, to the file announced, with
// the main window's longest pause meanwhile, against `chromium --headless
// --print-to-pdf` printing the HTML export of the same note in the same run.
//
// Prints figures and ratios; asserts nothing.
//
//   node bench/desktop.mjs [--sizes 1,5] [--before-sizes 1] [--keys 20] [--no-export]
//   VASKEL_BIN                 the program (default: ../build/vaskel)
//   VASKEL_BENCH_BEFORE_BIN    an earlier build's program: measured too, in
//                              turn with this one, on the same notes
//   VASKEL_BENCH_TIMEOUT       seconds one step may take (default 600)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createJiti } from 'jiti';

const here = fileURLToPath(new URL('.', import.meta.url));
const jiti = createJiti(import.meta.url);
const { startDesktop, mainShown, treeRow, click, until, editor, byText, visible } = await jiti.import(
  resolve(here, '../tests/desktop/desktop.ts'),
);

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const sizesMb = arg('sizes', '1,5').split(',').map(Number);
// An earlier build may take many minutes on the largest notes.
const beforeSizesMb = arg('before-sizes', String(sizesMb[0])).split(',').map(Number);
const keys = Number(arg('keys', '20'));
const exporting = !process.argv.includes('--no-export');
const stepMs = Number(process.env.VASKEL_BENCH_TIMEOUT ?? 600) * 1000;
const programs = [['this build', process.env.VASKEL_BIN ?? resolve(here, '../../build/vaskel')]];
if (process.env.VASKEL_BENCH_BEFORE_BIN) programs.push(['before', process.env.VASKEL_BENCH_BEFORE_BIN]);

// Short paragraphs, a heading every 40; the last line says where it ends.
function longNote(bytes) {
  const out = ['# A long note', ''];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line =
      i % 40 === 0 ? `## Section ${i / 40}` : `Short paragraph ${i} of a long log, with a few more words in it.`;
    out.push(line, '');
    size += line.length + 2;
  }
  out.push('The end of the long note.', '');
  return out.join('\n');
}
const smallNote = `# A small note\n\n${'A paragraph of a few words, and a few more.\n\n'.repeat(30)}The end of the small note.\n`;

const notes = { 'Small.md': smallNote };
for (const mb of sizesMb) notes[`Long ${mb} MB.md`] = longNote(mb * 1_000_000);

const load = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(' ');
const ms = (v) => `${Math.round(v)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? NaN;
const max = (xs) => xs.reduce((a, b) => Math.max(a, b), 0);

// The page's pause probe: a 10 ms timer whose longest gap is kept until read.
const PROBE = `
  if (!window.__pause) {
    window.__pause = { last: performance.now(), longest: 0 };
    setInterval(() => {
      const now = performance.now();
      window.__pause.longest = Math.max(window.__pause.longest, now - window.__pause.last);
      window.__pause.last = now;
    }, 10);
  }
  const longest = Math.max(window.__pause.longest, performance.now() - window.__pause.last);
  window.__pause.longest = 0;
  return longest;`;
const pause = (d) => d.js(PROBE);

const lastLine = (rel) => (rel === 'Small.md' ? 'The end of the small note.' : 'The end of the long note.');

async function open(d, rel) {
  await pause(d);
  const t0 = performance.now();
  await click(d, treeRow(rel));
  await until(
    `${rel} shown`,
    () =>
      d.js(
        `const e = document.querySelector(arguments[0]); return !!e && (e.lastElementChild?.textContent ?? '').includes(arguments[1])`,
        editor,
        lastLine(rel),
      ),
    stepMs,
  );
  const openMs = performance.now() - t0;
  return { openMs, pauseMs: await pause(d) };
}

// Keys typed at the start of the note, each timed from its keydown to the
// next frame; then the save, waited for on disk.
async function type(d, rel) {
  const p = await d.js(
    `const p = document.querySelector(arguments[0]).querySelector('p');
     const r = document.createRange(); r.setStart(p.firstChild, 0); r.collapse(true);
     const s = getSelection(); s.removeAllRanges(); s.addRange(r);
     p.scrollIntoView({ block: 'center' });
     window.__keys = [];
     if (!window.__keyProbe) {
       window.__keyProbe = true;
       document.addEventListener('keydown', () => { const t = performance.now(); requestAnimationFrame(() => window.__keys.push(performance.now() - t)); }, true);
     }
     return p;`,
    editor,
  );
  await d.wd.click(p);
  await pause(d);
  const word = 'typed ';
  const text = word.repeat(Math.ceil(keys / word.length)).slice(0, keys);
  const t0 = performance.now();
  await d.wd.type(text);
  await until('every key drawn', async () => (await d.js('return window.__keys.length')) >= keys, stepMs);
  const typeMs = performance.now() - t0;
  await until('the typing saved', () => (d.disk(rel) ?? '').includes(text.trim()), stepMs);
  const latencies = await d.js('return window.__keys');
  return { typeMs, keyP50: median(latencies), keyMax: max(latencies), pauseMs: await pause(d) };
}

// The save dialog opens in the program's working folder, the desktop's
// home: a bare name is typed, since the dialog's completion of a typed
// path swallows keys.
async function exportAs(d, rel, kind, name) {
  const target = join(d.home, name);
  await pause(d);
  const t0 = performance.now();
  await click(d, await visible(d, '[data-testid="note-actions"]'));
  await click(d, await byText(d, '[role="menuitem"]', kind === 'pdf' ? 'Export as PDF' : 'Export as HTML'));
  await until('the save dialog', () => d.xwin('wait', '', '0') === 0, 60_000);
  if (d.xwin('type', '', `${name}\\n`) !== 0) throw new Error('the save dialog took no path');
  await until(
    `${rel} exported`,
    () =>
      d.js(
        `return [...document.querySelectorAll('[data-sonner-toast], [role="status"], li')].some((e) => e.textContent.includes(arguments[0]))`,
        target,
      ),
    stepMs,
  );
  const exportMs = performance.now() - t0;
  return { exportMs, pauseMs: await pause(d), bytes: existsSync(target) ? statSync(target).size : 0 };
}

function chromiumPrint(html, pdf) {
  const t0 = performance.now();
  const run = spawnSync(
    'chromium',
    [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-pdf-header-footer',
      `--print-to-pdf=${pdf}`,
      `file://${html}`,
    ],
    { stdio: 'ignore', timeout: stepMs },
  );
  if (run.status !== 0) throw new Error(`chromium --print-to-pdf failed (${run.status})`);
  return performance.now() - t0;
}

const results = {};
for (const [label, binary] of programs) {
  if (!existsSync(binary)) {
    console.error(`no program at ${binary}`);
    process.exit(1);
  }
  process.chdir(mkdtempSync(join(tmpdir(), 'vaskel-desktop-bench-')));
  const d = await startDesktop({ notes, binary });
  const out = (results[label] = {});
  try {
    await mainShown(d);
    for (const rel of Object.keys(notes)) {
      if (label === 'before' && rel !== 'Small.md' && !beforeSizesMb.some((mb) => rel === `Long ${mb} MB.md`)) continue;
      const opened = await open(d, rel);
      const typed = await type(d, rel);
      out[rel] = { ...opened, openPauseMs: opened.pauseMs, ...typed, typePauseMs: typed.pauseMs };
      console.log(
        `${label}: ${rel}: open ${ms(opened.openMs)} (longest pause ${ms(opened.pauseMs)}); ` +
          `${keys} keys ${ms(typed.typeMs)}, key to frame p50 ${ms(typed.keyP50)} max ${ms(typed.keyMax)}, ` +
          `longest pause typing and saving ${ms(typed.pauseMs)}; load ${load()}`,
      );
      if (exporting && (rel === 'Small.md' || rel === `Long ${sizesMb[0]} MB.md`)) {
        const base = rel.replace(/\.md$/, '').replace(/ /g, '-');
        const pdf = await exportAs(d, rel, 'pdf', `${base}.pdf`);
        const html = await exportAs(d, rel, 'html', `${base}.html`);
        const chromiumMs = chromiumPrint(join(d.home, `${base}.html`), join(d.home, `${base}-chromium.pdf`));
        Object.assign(out[rel], { pdfMs: pdf.exportMs, pdfPauseMs: pdf.pauseMs, chromiumMs });
        console.log(
          `${label}: ${rel}: PDF export ${ms(pdf.exportMs)} (${Math.round(pdf.bytes / 1024)} KB, main window's ` +
            `longest pause ${ms(pdf.pauseMs)}); HTML export ${ms(html.exportMs)}; chromium --print-to-pdf of ` +
            `the HTML ${ms(chromiumMs)}; export/chromium ratio ${(pdf.exportMs / chromiumMs).toFixed(2)}; load ${load()}`,
        );
      }
    }
  } finally {
    if (process.env.VASKEL_DESKTOP_LOG) console.log(d.log());
    await d.stop();
    const scratch = process.cwd();
    process.chdir(here);
    rmSync(scratch, { recursive: true, force: true });
  }
}

console.log(`\nratios (load ${load()})`);
for (const [label, out] of Object.entries(results)) {
  const small = out['Small.md'];
  for (const mb of sizesMb) {
    const r = out[`Long ${mb} MB.md`];
    if (!r || !small) continue;
    console.log(
      `${label}: ${mb} MB/small: open ${(r.openMs / small.openMs).toFixed(1)}, key to frame p50 ` +
        `${(r.keyP50 / small.keyP50).toFixed(1)}; longest pause ${ms(Math.max(r.openPauseMs, r.typePauseMs, r.pdfPauseMs ?? 0))} ` +
        `against 1 s: ${(Math.max(r.openPauseMs, r.typePauseMs, r.pdfPauseMs ?? 0) / 1000).toFixed(2)}` +
        (r.pdfMs ? `; PDF export/chromium ${(r.pdfMs / r.chromiumMs).toFixed(2)}` : ''),
    );
  }
}
if (results.before && results['this build'])
  for (const rel of Object.keys(notes)) {
    const [a, b] = [results['this build'][rel], results.before[rel]];
    if (a && b)
      console.log(
        `${rel}: this build/before: open ${(a.openMs / b.openMs).toFixed(2)}` +
          (a.pdfMs && b.pdfMs ? `, PDF export ${(a.pdfMs / b.pdfMs).toFixed(2)}` : ''),
      );
  }
