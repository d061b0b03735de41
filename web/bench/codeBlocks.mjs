// What code blocks, diagrams and formulas cost the rich editor, in Chromium
// against the real command layer, the notes opened from the tree:
//   npm run bench:blocks [-- --reps N --keys N --only code,mermaid,math]
//   VASKEL_DEVHOST   the dev host binary (default: ../build/vaskel-devhost)
//
// A note of 50 code blocks in 10 languages, 10 mermaid diagrams and 200
// formulas, against the same note as plain text:
// - opening: time to the first paint of the text, and to the paint after
//   the last highlight, diagram and formula (the first opening in a page
//   loads the libraries; later ones find them loaded);
// - typing: keystroke to the next frame (requestAnimationFrame after the
//   input event), p50 and p99, in that note once everything is drawn,
//   while it is still being drawn, and in the plain note.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDevhost } from './devhost.mjs';

const web = resolve(fileURLToPath(new URL('.', import.meta.url)), '..');
const dist = join(web, 'dist');
const devhost = process.env.VASKEL_DEVHOST ?? resolve(web, '../build/vaskel-devhost');
const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const reps = Number(arg('reps', '5'));
const keys = Number(arg('keys', '200'));
for (const [what, file] of [
  ['dev host', devhost],
  ['front end', join(dist, 'index.html')],
]) {
  if (!existsSync(file)) {
    console.error(`no ${what} at ${file}: build it first`);
    process.exit(1);
  }
}

const CODE = {
  ts: [
    'interface User { id: number; name: string }',
    'export async function load(id: number): Promise<User> {',
    '  const res = await fetch(`/users/${id}`);',
    '  if (!res.ok) throw new Error(`status ${res.status}`);',
    '  return (await res.json()) as User;',
    '}',
  ],
  python: [
    'from dataclasses import dataclass',
    '',
    '@dataclass',
    'class Point:',
    '    x: float',
    '    y: float',
    '',
    'def norm(p: Point) -> float:',
    '    return (p.x ** 2 + p.y ** 2) ** 0.5',
  ],
  rust: [
    'use std::collections::HashMap;',
    '',
    'fn count(words: &[&str]) -> HashMap<&str, usize> {',
    '    let mut m = HashMap::new();',
    '    for w in words { *m.entry(*w).or_insert(0) += 1; }',
    '    m',
    '}',
  ],
  go: [
    'package main',
    '',
    'import "fmt"',
    '',
    'func main() {',
    '\tfor i := 0; i < 3; i++ {',
    '\t\tfmt.Println("tick", i)',
    '\t}',
    '}',
  ],
  cpp: [
    '#include <vector>',
    '#include <numeric>',
    '',
    'template <typename T>',
    'T sum(const std::vector<T>& v) {',
    '  return std::accumulate(v.begin(), v.end(), T{});',
    '}',
  ],
  java: [
    'public final class Greeter {',
    '  private final String name;',
    '  public Greeter(String name) { this.name = name; }',
    '  @Override public String toString() { return "Hello, " + name; }',
    '}',
  ],
  bash: ['#!/usr/bin/env bash', 'set -euo pipefail', 'for f in "$@"; do', '  [[ -f $f ]] && wc -l "$f"', 'done'],
  json: [
    '{',
    '  "name": "vaskel",',
    '  "version": "1.0.0",',
    '  "tags": ["notes", "markdown"],',
    '  "private": true',
    '}',
  ],
  yaml: ['server:', '  port: 8080', '  hosts:', '    - alpha', '    - beta', 'debug: false'],
  sql: [
    'SELECT u.name, count(o.id) AS orders',
    'FROM users u',
    'LEFT JOIN orders o ON o.user_id = u.id',
    "WHERE u.created_at > '2026-01-01'",
    'GROUP BY u.name',
    'ORDER BY orders DESC;',
  ],
};
const DIAGRAM = [
  'graph LR',
  '  A[Draft] --> B{Review}',
  '  B -->|ok| C[Publish]',
  '  B -->|changes| A',
  '  C --> D((Done))',
];
const FORMULAS = [
  'x^2 + y^2 = r^2',
  '\\frac{a}{b}',
  '\\sum_{i=1}^{n} i',
  'e^{i\\pi} + 1 = 0',
  '\\sqrt{2}',
  '\\alpha_t',
  '\\int_0^1 f(x)\\,dx',
  '\\binom{n}{k}',
];

function richNote(parts = { code: true, mermaid: true, math: true }) {
  const out = ['# Benchmark note', ''];
  const languages = Object.keys(CODE);
  let formula = 0;
  const tex = () => FORMULAS[formula++ % FORMULAS.length];
  const inline = () => (parts.math ? `$${tex()}$` : tex());
  for (let i = 0; i < 50; i++) {
    // Per code block three paragraphs with a formula each and a display formula: 200 in all.
    for (let p = 0; p < 3; p++) {
      out.push(
        `Paragraph ${i}.${p} explains the next step with ${inline()} and then goes on for a while, as notes do.`,
        '',
      );
    }
    if (parts.math) out.push('$$', tex(), '$$', '');
    else out.push(tex(), '');
    const lang = languages[i % languages.length];
    if (parts.code) out.push('```' + lang, ...CODE[lang], '```', '');
    if (parts.mermaid && i % 5 === 4) out.push('```mermaid', ...DIAGRAM, '```', '');
  }
  return { text: out.join('\n'), formulas: parts.math ? formula : 0 };
}

/** The same text with nothing to highlight, draw or typeset: fences and dollars taken out. */
function plainNote(rich) {
  return rich
    .split('\n')
    .filter((line) => !/^```/.test(line) && line !== '$$')
    .map((line) => line.replace(/\$/g, '').replace(/^(\s*)([#>*+-]|\d+\.)(\s)/, '$1$3'))
    .join('\n');
}

const only = arg('only', null)?.split(',') ?? null;
const { text: rich, formulas } = richNote(
  only ? { code: only.includes('code'), mermaid: only.includes('mermaid'), math: only.includes('math') } : undefined,
);
const plain = plainNote(rich);
const counts = {
  code: (rich.match(/^```(?!mermaid)\w+/gm) ?? []).length,
  mermaid: (rich.match(/^```mermaid/gm) ?? []).length,
  formulas,
};

const work = mkdtempSync(join(tmpdir(), 'vaskel-blocks-bench-'));
const vault = join(work, 'vault');
mkdirSync(join(vault, 'notes'), { recursive: true });
mkdirSync(join(vault, '.vaskel'), { recursive: true });
writeFileSync(join(vault, 'notes', 'Rich.md'), rich);
writeFileSync(join(vault, 'notes', 'Plain.md'), plain);
writeFileSync(join(vault, 'notes', 'Start.md'), '# Start\n');

async function closeAll(page) {
  while ((await page.locator('[role="tab"]').count()) > 0) await page.keyboard.press('Control+w');
}

// From the click on the note's row: the frame that shows its first paragraph, and
// the frame after the last code block is coloured, the last diagram drawn
// and the last formula typeset.
async function open(page, rel) {
  await closeAll(page);
  await page.waitForTimeout(300);
  return page.evaluate(
    (rel) =>
      new Promise((resolve) => {
        const paint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0)));
        const row = document.querySelector(`[role="treeitem"][data-rel="${rel}"]`);
        const pane = () => document.querySelector(`[data-pane="vault:${rel}"] .ProseMirror`);
        const start = performance.now();
        const done = (root) => {
          const code = [...root.querySelectorAll('.code-block-wrap')].filter(
            (w) => w.dataset.language && w.dataset.language !== 'mermaid',
          );
          return (
            code.every((w) => w.querySelector('.shiki')) &&
            [...root.querySelectorAll('.mermaid-preview')].every((p) =>
              p.querySelector('.mermaid-diagram img, .mermaid-error'),
            ) &&
            [...root.querySelectorAll('[data-type="inline-math"], [data-type="block-math"]')].every(
              (m) => m.querySelector('.katex') || m.className.includes('-math-error'),
            )
          );
        };
        let textPainted = 0;
        const look = () => {
          const root = pane();
          if (!textPainted) {
            if (root && [...root.children].slice(0, 4).some((el) => el.textContent.includes('Paragraph 0.0')))
              paint().then((t) => ((textPainted = t), look()));
            else requestAnimationFrame(look);
            return;
          }
          if (done(root)) paint().then((all) => resolve({ text: textPainted - start, all: all - start }));
          else requestAnimationFrame(look);
        };
        row.click();
        requestAnimationFrame(look);
      }),
    rel,
  );
}

// Keystrokes typed into the middle paragraph: keydown to the frame after its input.
async function type(page, rel, count) {
  await page.evaluate((rel) => {
    const root = document.querySelector(`[data-pane="vault:${rel}"] .ProseMirror`);
    const editor = root.editor;
    const paragraphs = [];
    editor.state.doc.forEach((node, pos) => {
      if (node.type.name === 'paragraph') paragraphs.push(pos + node.nodeSize - 1);
    });
    editor.commands.setTextSelection(paragraphs[Math.floor(paragraphs.length / 2)]);
    editor.commands.scrollIntoView();
    editor.commands.focus();
    window.__latencies = [];
    if (!window.__typing) {
      window.__typing = true;
      let down = 0;
      window.addEventListener('keydown', (e) => (down = e.timeStamp), true);
      window.addEventListener(
        'input',
        () => requestAnimationFrame(() => window.__latencies.push(performance.now() - down)),
        true,
      );
    }
  }, rel);
  for (let i = 0; i < count; i++) {
    const before = await page.evaluate(() => window.__latencies.length);
    await page.keyboard.press(i % 7 === 6 ? 'Space' : 'KeyA');
    await page
      .waitForFunction((n) => window.__latencies.length > n, before, { polling: 10, timeout: 5000 })
      .catch(() => {});
  }
  await page.waitForTimeout(300);
  return page.evaluate(() => window.__latencies);
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const median = (xs) => pct(xs, 50);
const ms = (x) => `${x.toFixed(1)} ms`;

const { url, stop } = await serveDevhost({ devhost, web: dist, vault, home: join(work, 'home') });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-timer-throttling', '--disable-renderer-backgrounding'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(url);
  await page.getByTestId('app-shell').waitFor({ timeout: 30_000 });
  // The first opening of the rich note in the page loads shiki, the grammars, mermaid and KaTeX.
  const plainOpen = [await open(page, 'Plain.md')];
  const cold = await open(page, 'Rich.md');
  const richWarm = [];
  for (let i = 0; i < reps; i++) {
    plainOpen.push(await open(page, 'Plain.md'));
    richWarm.push(await open(page, 'Rich.md'));
  }
  const richTyping = await type(page, 'Rich.md', keys);
  await page.waitForTimeout(1200);
  await open(page, 'Plain.md');
  const plainTyping = await type(page, 'Plain.md', keys);
  await page.waitForTimeout(1200);

  // Typing while the note is still being drawn: keys start on the frame its text shows.
  await closeAll(page);
  await page.reload();
  await page.getByTestId('app-shell').waitFor({ timeout: 30_000 });
  await page.locator('[role="treeitem"][data-rel="Rich.md"]').click();
  await page.locator('[data-pane="vault:Rich.md"] .ProseMirror p', { hasText: 'Paragraph 0.0' }).first().waitFor();
  const during = await type(page, 'Rich.md', 60);

  const plainText = median(plainOpen.map((o) => o.text));
  const warmText = median(richWarm.map((o) => o.text));
  const warmAll = median(richWarm.map((o) => o.all));
  console.log(
    `note: ${rich.length} characters, ${counts.code} code blocks in ${Object.keys(CODE).length} languages, ${counts.mermaid} diagrams, ${counts.formulas} formulas; plain note ${plain.length} characters`,
  );
  console.log(
    `machine load (1, 5, 15 min): ${loadavg()
      .map((l) => l.toFixed(1))
      .join(', ')} on ${cpus().length} cores`,
  );
  console.log('');
  console.log(`opening from the tree (median of ${reps})   text painted     all painted`);
  console.log(`  plain note                        ${ms(plainText).padStart(10)}`);
  console.log(`  rich note, libraries loaded       ${ms(warmText).padStart(10)}   ${ms(warmAll).padStart(12)}`);
  console.log(`  rich note, first in the page      ${ms(cold.text).padStart(10)}   ${ms(cold.all).padStart(12)}`);
  console.log(`  ratio text painted, rich / plain  ${(warmText / plainText).toFixed(2).padStart(10)}`);
  console.log(`  ratio all painted, rich / plain   ${(warmAll / plainText).toFixed(2).padStart(10)}`);
  console.log('');
  console.log(`typing, keystroke to next frame (${keys} keys)   p50          p99          max`);
  const row = (name, xs) =>
    console.log(
      `  ${name.padEnd(32)}  ${ms(median(xs)).padStart(9)}   ${ms(pct(xs, 99)).padStart(9)}   ${ms(Math.max(...xs)).padStart(9)}`,
    );
  row('plain note', plainTyping);
  row('rich note', richTyping);
  row('rich note, while it is drawn', during);
  console.log(
    `  ratio p50, rich / plain           ${(median(richTyping) / median(plainTyping)).toFixed(2).padStart(7)}`,
  );
  console.log(
    `  ratio p99, rich / plain           ${(pct(richTyping, 99) / pct(plainTyping, 99)).toFixed(2).padStart(7)}`,
  );
} finally {
  await browser.close();
  stop();
  rmSync(work, { recursive: true, force: true });
}
