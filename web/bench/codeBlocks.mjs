// What code blocks, diagrams and formulas cost the rich editor, in Chromium
// on the editor harness:  node bench/codeBlocks.mjs [--reps N] [--only code,mermaid,math]
//
// A note of 50 code blocks in 10 languages, 10 mermaid diagrams and 200
// formulas, against the same note as plain text:
// - opening: time to the first paint of the text, and to the paint after
//   the last highlight, diagram and formula (the first opening in a page
//   loads the libraries; later ones find them loaded);
// - typing: keystroke to the next frame (requestAnimationFrame after the
//   input event), p50 and p99, in that note once everything is drawn,
//   while it is still being drawn, and in the plain note.
import { loadavg } from 'node:os';
import { buildHarness, launchBrowser, openPage, serveHarness } from '../tests/editor-harness/serve.mjs';

const reps = Number(process.argv[process.argv.indexOf('--reps') + 1]) || 5;

const CODE = {
  ts: ['interface User { id: number; name: string }', 'export async function load(id: number): Promise<User> {', '  const res = await fetch(`/users/${id}`);', '  if (!res.ok) throw new Error(`status ${res.status}`);', '  return (await res.json()) as User;', '}'],
  python: ['from dataclasses import dataclass', '', '@dataclass', 'class Point:', '    x: float', '    y: float', '', 'def norm(p: Point) -> float:', '    return (p.x ** 2 + p.y ** 2) ** 0.5'],
  rust: ['use std::collections::HashMap;', '', 'fn count(words: &[&str]) -> HashMap<&str, usize> {', '    let mut m = HashMap::new();', '    for w in words { *m.entry(*w).or_insert(0) += 1; }', '    m', '}'],
  go: ['package main', '', 'import "fmt"', '', 'func main() {', '\tfor i := 0; i < 3; i++ {', '\t\tfmt.Println("tick", i)', '\t}', '}'],
  cpp: ['#include <vector>', '#include <numeric>', '', 'template <typename T>', 'T sum(const std::vector<T>& v) {', '  return std::accumulate(v.begin(), v.end(), T{});', '}'],
  java: ['public final class Greeter {', '  private final String name;', '  public Greeter(String name) { this.name = name; }', '  @Override public String toString() { return "Hello, " + name; }', '}'],
  bash: ['#!/usr/bin/env bash', 'set -euo pipefail', 'for f in "$@"; do', '  [[ -f $f ]] && wc -l "$f"', 'done'],
  json: ['{', '  "name": "vaskel",', '  "version": "1.0.0",', '  "tags": ["notes", "markdown"],', '  "private": true', '}'],
  yaml: ['server:', '  port: 8080', '  hosts:', '    - alpha', '    - beta', 'debug: false'],
  sql: ['SELECT u.name, count(o.id) AS orders', 'FROM users u', 'LEFT JOIN orders o ON o.user_id = u.id', "WHERE u.created_at > '2026-01-01'", 'GROUP BY u.name', 'ORDER BY orders DESC;'],
};
const DIAGRAM = ['graph LR', '  A[Draft] --> B{Review}', '  B -->|ok| C[Publish]', '  B -->|changes| A', '  C --> D((Done))'];
const FORMULAS = ['x^2 + y^2 = r^2', '\\frac{a}{b}', '\\sum_{i=1}^{n} i', 'e^{i\\pi} + 1 = 0', '\\sqrt{2}', '\\alpha_t', '\\int_0^1 f(x)\\,dx', '\\binom{n}{k}'];

function richNote(parts = { code: true, mermaid: true, math: true }) {
  const out = ['# Benchmark note', ''];
  const languages = Object.keys(CODE);
  let formula = 0;
  const tex = () => FORMULAS[formula++ % FORMULAS.length];
  const inline = () => (parts.math ? `$${tex()}$` : tex());
  for (let i = 0; i < 50; i++) {
    // Per code block three paragraphs with a formula each and a display formula: 200 in all.
    for (let p = 0; p < 3; p++) {
      out.push(`Paragraph ${i}.${p} explains the next step with ${inline()} and then goes on for a while, as notes do.`, '');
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

const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1].split(',') : null;
const { text: rich, formulas } = richNote(only ? { code: only.includes('code'), mermaid: only.includes('mermaid'), math: only.includes('math') } : undefined);
const plain = plainNote(rich);
const counts = { code: (rich.match(/^```(?!mermaid)\w+/gm) ?? []).length, mermaid: (rich.match(/^```mermaid/gm) ?? []).length, formulas };

buildHarness();
const server = await serveHarness();
const browser = await launchBrowser();

// In the page: open a note, note the paint of its text and the paint after the last rendering.
async function open(page, text) {
  return page.evaluate(
    (text) =>
      new Promise((resolve) => {
        const paint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0)));
        const start = performance.now();
        window.openNote(text);
        paint().then((textPainted) => {
          const done = () => {
            const root = document.querySelector('.prose-note');
            const code = [...root.querySelectorAll('.code-block-wrap')].filter((w) => w.dataset.language && w.dataset.language !== 'mermaid');
            return (
              code.every((w) => w.querySelector('.shiki')) &&
              [...root.querySelectorAll('.mermaid-preview')].every((p) => p.querySelector('.mermaid-diagram svg, .mermaid-error')) &&
              !root.querySelector('.math-pending')
            );
          };
          const poll = () => {
            if (done()) paint().then((allPainted) => resolve({ text: textPainted - start, all: allPainted - start }));
            else requestAnimationFrame(poll);
          };
          poll();
        });
      }),
    text,
  );
}

// Types `count` characters into the middle paragraph; each keystroke's time to the next frame.
async function type(page, count, { wait = true } = {}) {
  await page.evaluate(() => {
    const editor = window.editorHandle.editor;
    let target = 0;
    let seen = 0;
    const paragraphs = [];
    editor.state.doc.forEach((node, pos) => {
      if (node.type.name === 'paragraph') paragraphs.push(pos + node.nodeSize - 1);
    });
    target = paragraphs[Math.floor(paragraphs.length / 2)];
    seen = target;
    editor.commands.setTextSelection(seen);
    editor.commands.focus();
    window.__latencies = [];
    const dom = editor.view.dom;
    if (!window.__typing) {
      window.__typing = true;
      let down = 0;
      dom.addEventListener('keydown', (e) => (down = e.timeStamp), true);
      dom.addEventListener('input', () => requestAnimationFrame(() => window.__latencies.push(performance.now() - down)));
    }
  });
  for (let i = 0; i < count; i++) {
    const before = await page.evaluate(() => window.__latencies.length);
    await page.keyboard.press(i % 7 === 6 ? 'Space' : 'KeyA');
    // A key that made no input (none is expected, but a busy page may drop one) is not waited for long.
    if (wait) await page.waitForFunction((n) => window.__latencies.length > n, before, { polling: 10, timeout: 5000 }).catch(() => {});
  }
  await page.waitForTimeout(500);
  return page.evaluate(() => window.__latencies);
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const median = (xs) => pct(xs, 50);
const ms = (x) => `${x.toFixed(1)} ms`;

try {
  // A fresh page: the first opening of the rich note loads shiki, the grammars, mermaid and KaTeX.
  let { page, context } = await openPage(browser, server.url, { viewport: { width: 1000, height: 900 } });
  await open(page, '# warm up\n');
  const plainOpen = [];
  const richWarm = [];
  plainOpen.push(await open(page, plain));
  const cold = await open(page, rich);
  for (let i = 0; i < reps; i++) {
    plainOpen.push(await open(page, plain));
    richWarm.push(await open(page, rich));
  }
  await open(page, rich);
  const richTyping = await type(page, 200);
  await open(page, plain);
  const plainTyping = await type(page, 200);
  await context.close();

  // Typing while a fresh page is still drawing the note.
  ({ page, context } = await openPage(browser, server.url, { viewport: { width: 1000, height: 900 } }));
  await page.evaluate((t) => window.openNote(t), rich);
  const during = await type(page, 60, { wait: true });
  await context.close();

  const plainText = median(plainOpen.map((o) => o.text));
  const warmText = median(richWarm.map((o) => o.text));
  const warmAll = median(richWarm.map((o) => o.all));
  console.log(`note: ${rich.length} characters, ${counts.code} code blocks in ${Object.keys(CODE).length} languages, ${counts.mermaid} diagrams, ${counts.formulas} formulas; plain note ${plain.length} characters`);
  console.log(`machine load (1, 5, 15 min): ${loadavg().map((l) => l.toFixed(1)).join(', ')} on this many cores: ${(await import('node:os')).cpus().length}`);
  console.log('');
  console.log('opening (median of ' + reps + ')            text painted     all painted');
  console.log(`  plain note                        ${ms(plainText).padStart(10)}`);
  console.log(`  rich note, libraries loaded       ${ms(warmText).padStart(10)}   ${ms(warmAll).padStart(12)}`);
  console.log(`  rich note, first in the page      ${ms(cold.text).padStart(10)}   ${ms(cold.all).padStart(12)}`);
  console.log(`  ratio text painted, rich / plain  ${(warmText / plainText).toFixed(2).padStart(10)}`);
  console.log(`  ratio all painted, rich / plain   ${(warmAll / plainText).toFixed(2).padStart(10)}`);
  console.log('');
  console.log('typing, keystroke to next frame     p50          p99          max');
  const row = (name, xs) => console.log(`  ${name.padEnd(32)}  ${ms(median(xs)).padStart(9)}   ${ms(pct(xs, 99)).padStart(9)}   ${ms(Math.max(...xs)).padStart(9)}`);
  row('plain note', plainTyping);
  row('rich note', richTyping);
  row('rich note, while it is drawn', during);
  console.log(`  ratio p50, rich / plain           ${(median(richTyping) / median(plainTyping)).toFixed(2).padStart(7)}`);
  console.log(`  ratio p99, rich / plain           ${(pct(richTyping, 99) / pct(plainTyping, 99)).toFixed(2).padStart(7)}`);
} finally {
  await browser.close();
  await server.stop();
}
