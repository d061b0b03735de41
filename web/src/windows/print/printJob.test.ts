// @vitest-environment happy-dom
// The print view's job: what it waits for and how long at most, that a
// newer job silences an older one, and what it hands back.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { Editor } from '@tiptap/core';
import { loadKatex } from '../../features/editor/views/mathView';
import type { PrintSource, PrintViewReady } from '../../ipc/types';
import {
  asPrintSource,
  codePending,
  outlineOf,
  printEditorOptions,
  startPrintJob,
  type PrintJobDeps,
} from './printJob';

// KaTeX refuses to draw in a page without a doctype, which the test page lacks.
Object.defineProperty(document, 'compatMode', { configurable: true, value: 'CSS1Compat' });

vi.mock('mermaid', () => ({
  default: { initialize: vi.fn(), render: vi.fn(async () => ({ svg: '<svg viewBox="0 0 10 10"></svg>' })) },
}));

describe('the outline of the headings', () => {
  const h = (level: number, text: string) => ({ level, text });
  test.each([
    [
      'an empty heading is skipped and never a parent',
      [h(1, 'A'), h(2, ''), h(3, 'B'), h(2, 'C')],
      [
        ['A', -1],
        ['B', 0],
        ['C', 0],
      ],
    ],
    [
      'siblings under one parent, then a new top',
      [h(1, 'Intro'), h(2, 'Setup'), h(2, 'Usage'), h(1, 'End')],
      [
        ['Intro', -1],
        ['Setup', 0],
        ['Usage', 0],
        ['End', -1],
      ],
    ],
    [
      'back up more than one level',
      [h(1, 'a'), h(2, 'b'), h(3, 'c'), h(2, 'd')],
      [
        ['a', -1],
        ['b', 0],
        ['c', 1],
        ['d', 0],
      ],
    ],
    [
      'a deeper first heading stays at the top',
      [h(3, 'x'), h(1, 'y'), h(2, 'z')],
      [
        ['x', -1],
        ['y', -1],
        ['z', 1],
      ],
    ],
    ['text with runs of white space', [h(2, '  Two \n\t words  '), h(2, ' \u00a0 ')], [['Two words', -1]]],
  ])('%s', (_, headings, out) => {
    expect(outlineOf(headings).map((e) => [e.text, e.parent])).toEqual(out);
  });
});

describe('a code block waiting for its colours', () => {
  const block = (language: string, text: string, tokens: boolean) => {
    const root = document.createElement('div');
    root.innerHTML = `<div class="code-block-wrap" data-language="${language}"><pre><code></code></pre></div>`;
    const code = root.querySelector('code')!;
    code.textContent = text;
    if (tokens) code.innerHTML = `<span class="shiki">${text}</span>`;
    return root;
  };
  test.each([
    ['a grammar, text and no token', 'js', 'let a = 1', false, true],
    ['a grammar with its tokens', 'ts', 'let a = 1', true, false],
    ['plain text', 'plaintext', 'words', false, false],
    ['no language', '', 'words', false, false],
    ['a word without a grammar', 'klingon', 'words', false, false],
    ['a diagram', 'mermaid', 'graph TD; A-->B', false, false],
    ['blank text', 'python', ' \n ', false, false],
  ])('%s', (_, language, text, tokens, pending) => {
    expect(codePending(block(language, text, tokens))).toBe(pending);
  });
});

test.each([
  [
    { id: 1, markdown: '# A', vaultRoot: '/v', pageMarginMm: 20 },
    { id: 1, markdown: '# A', vaultRoot: '/v', pageMarginMm: 20 },
  ],
  [
    { id: 2, markdown: '', vaultRoot: null, pageMarginMm: null },
    { id: 2, markdown: '', vaultRoot: '', pageMarginMm: null },
  ],
  [{ id: 3, markdown: 7, vaultRoot: '/v' }, null],
  [{ markdown: '# A' }, null],
  ['# A', null],
  [null, null],
])('a job as sent: %j', (sent, job) => {
  expect(asPrintSource(sent)).toEqual(job);
});

describe('a job', () => {
  const editors: Editor[] = [];
  const newEditor = () => {
    const editor = new Editor({ element: document.createElement('div'), ...printEditorOptions('/vault') });
    document.body.append(editor.view.dom);
    editors.push(editor);
    return editor;
  };
  afterAll(() => editors.forEach((e) => e.destroy()));

  // Images whose address holds "never" never finish loading.
  const complete = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'complete');
  beforeAll(async () => {
    Object.defineProperty(HTMLImageElement.prototype, 'complete', {
      configurable: true,
      get(this: HTMLImageElement) {
        return !this.getAttribute('src')?.includes('never');
      },
    });
    await loadKatex();
  });
  afterAll(() => {
    if (complete) Object.defineProperty(HTMLImageElement.prototype, 'complete', complete);
  });

  // The view's time: each pause adds to it and lets the page run.
  function setup() {
    const clock = { ms: 0 };
    const sent: { message: PrintViewReady; at: number }[] = [];
    const events = new EventTarget();
    const deps: PrintJobDeps & { hidden: number } = {
      hidden: 0,
      sleep: (ms) => {
        clock.ms += ms;
        return new Promise((r) => setTimeout(r, 0));
      },
      fontsReady: () => Promise.resolve(),
      ready: async (message) => void sent.push({ message, at: clock.ms }),
      hideWindow: async () => void deps.hidden++,
      pageCss: () => '.page { color: red }',
      events,
    };
    return { clock, sent, events, deps };
  }
  const job = (id: number, markdown: string): PrintSource => ({ id, markdown, vaultRoot: '', pageMarginMm: null });

  test('hands back the rendered note, the rules of the page and its outline at once when nothing loads', async () => {
    const { sent, deps } = setup();
    const editor = newEditor();
    const markdown =
      '# Trip\n\nText with $x^2$.\n\n## Day one\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n![pier](.vaskel/assets/pier%201.png)\n';
    await startPrintJob(job(4, markdown), editor, deps).done;
    expect(sent).toHaveLength(1);
    const { message, at } = sent[0];
    expect(at).toBeLessThan(500);
    expect(message.id).toBe(4);
    expect(message.bodyHtml).toMatch(/^<div[^>]*class="[^"]*prose-note/);
    expect(message.bodyHtml).toContain('<table');
    // A heading is handed back as its plain markup: a page has no folds.
    expect(message.bodyHtml).toMatch(/<h1[^>]*>Trip<\/h1>/);
    expect(message.bodyHtml).not.toContain('heading-fold');
    expect(message.bodyHtml).toContain('class="katex"');
    // A relative image loads from the job's folder, and is handed back by
    // the shell's asset address of its whole path.
    expect(editor.view.dom.querySelector('img')!.getAttribute('src')).toBe('/asset/vault/.vaskel/assets/pier%201.png');
    expect(message.bodyHtml).toContain('<img src="asset://localhost/%2Fvault%2F.vaskel%2Fassets%2Fpier%201.png"');
    expect(message.bodyHtml.replace(/src="[^"]*"/g, '')).toBe(editor.view.dom.outerHTML.replace(/src="[^"]*"/g, ''));
    expect(message.pageCss).toBe('.page { color: red }');
    expect(message.headings).toEqual([
      { text: 'Trip', parent: -1 },
      { text: 'Day one', parent: 0 },
    ]);
  });

  test.each([
    ['an image that never loads', '![photo](never.png)\n', 5000, 5500],
    ['a blank diagram', '```mermaid\n```\n', 4000, 4500],
  ])('%s is waited for to its limit, then the job goes on', async (_, markdown, least, most) => {
    const { sent, deps } = setup();
    await startPrintJob(job(1, `# Note\n\n${markdown}`), newEditor(), deps).done;
    expect(sent).toHaveLength(1);
    expect(sent[0].at).toBeGreaterThanOrEqual(least);
    expect(sent[0].at).toBeLessThan(most);
  });

  test('a newer job while the first waits for its images: one answer, for the newer, and only its afterprint', async () => {
    const { sent, deps, events } = setup();
    const editor = newEditor();
    const first = startPrintJob(job(1, '![photo](never.png)\n'), editor, deps);
    await new Promise((r) => setTimeout(r, 20));
    first.cancel();
    await startPrintJob(job(2, '# Second\n'), editor, deps).done;
    await first.done;
    expect(sent.map((s) => s.message.id)).toEqual([2]);
    expect(sent[0].message.bodyHtml).toContain('Second');
    events.dispatchEvent(new Event('afterprint'));
    expect(deps.hidden).toBe(1);
  });

  test('a ready message the back end refuses is not shown or retried', async () => {
    const { deps } = setup();
    const ready = vi.fn(() => Promise.reject(new Error('stale print job')));
    await startPrintJob(job(5, 'text\n'), newEditor(), { ...deps, ready }).done;
    expect(ready).toHaveBeenCalledTimes(1);
  });
});
