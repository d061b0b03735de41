// One job of the print view: the note goes into the editor, the view waits
// until what loads on its own (images, formulas, fonts, diagrams, code
// colours) has settled or its time is up, then hands back the rendered
// note, the page's style rules and the outline of its headings.
import type { Editor, EditorOptions } from '@tiptap/core';
import { assetPath, assetUrl, documentAssetUrl } from '../../ipc/shell';
import type { OutlineEntry, PrintSource, PrintViewReady } from '../../ipc/types';
import { buildEditorExtensions } from '../../features/editor/editorExtensions';
import { imageSrcResolver } from '../../features/editor/nodes/image';
import { loadMarkdownBody } from '../../features/editor/markdown/keptSource';
import { highlightGrammar } from '../../features/editor/views/languages';

/** The print view's editor: the rich editor's extensions built for the job's folder, read-only. */
export function printEditorOptions(
  vaultRoot: string,
  toUrl: (path: string) => string = assetUrl,
): Partial<EditorOptions> {
  return {
    extensions: buildEditorExtensions({ resolveImageSrc: imageSrcResolver(vaultRoot, toUrl), foldHeadings: false })
      .extensions,
    editable: false,
    editorProps: { attributes: { class: 'prose-note' } },
  };
}

export interface HeadingText {
  level: number;
  text: string;
}

/**
 * The outline of a note's headings in document order: each heading hangs
 * under the nearest earlier one of a lower level. Headings without text
 * are left out and never become parents.
 */
export function outlineOf(headings: readonly HeadingText[]): OutlineEntry[] {
  const out: OutlineEntry[] = [];
  const open: { level: number; index: number }[] = [];
  for (const h of headings) {
    const text = h.text.replace(/\s+/g, ' ').trim();
    if (!text) continue;
    while (open.length && open[open.length - 1].level >= h.level) open.pop();
    out.push({ text, parent: open.length ? open[open.length - 1].index : -1 });
    open.push({ level: h.level, index: out.length - 1 });
  }
  return out;
}

export function readHeadings(root: Element): HeadingText[] {
  return [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((h) => ({
    level: Number(h.tagName[1]),
    text: h.textContent ?? '',
  }));
}

/** Every image has loaded or failed. */
export function imagesSettled(root: Element): boolean {
  return [...root.querySelectorAll('img')].every((img) => img.complete);
}

/** A formula still shows its TeX while KaTeX is on its way. */
export function formulasPending(root: Element): boolean {
  return root.querySelector('.math-pending') !== null;
}

/** A diagram preview still shows its rendering message (a blank diagram shows it for good). */
export function diagramsRendering(root: Element): boolean {
  return root.querySelector('.mermaid-preview .mermaid-rendering') !== null;
}

/** A code block with a grammar and some text has no coloured token yet. */
export function codePending(root: Element): boolean {
  for (const block of root.querySelectorAll<HTMLElement>('.code-block-wrap')) {
    if (!highlightGrammar(block.dataset.language)) continue;
    if (!(block.querySelector('pre code')?.textContent ?? '').trim()) continue;
    if (!block.querySelector('.shiki')) return true;
  }
  return false;
}

/** The shell's asset address an image of this page is handed back by, or null to keep its source. */
export function documentImageSrc(src: string): string | null {
  const path = assetPath(src);
  return path === null ? null : documentAssetUrl(path);
}

/**
 * The rendered note as the back end receives it: its outer HTML (the
 * editor's element in the element of the note's look), with each
 * image that loads a local file named by the address the back end reads
 * back when it embeds the image (the page's own address differs in the
 * dev host, and keeps the path's slashes).
 */
export function handedBackHtml(root: Element, imageSrc: (src: string) => string | null = documentImageSrc): string {
  // A copy in a document of its own, where an image loads nothing.
  const copy = document.implementation.createHTMLDocument('').importNode(root, true);
  for (const img of copy.querySelectorAll('img')) {
    const to = imageSrc(img.getAttribute('src') ?? '');
    if (to !== null) img.setAttribute('src', to);
  }
  return copy.outerHTML;
}

/** The text of every style rule of the page, one a line; a sheet that cannot be read is left out. */
export function pageCss(doc: Document = document): string {
  const lines: string[] = [];
  for (const sheet of [...doc.styleSheets]) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of [...rules]) lines.push(rule.cssText);
  }
  return lines.join('\n');
}

/** Checks up to `tries` times, pausing between checks; ends early once done or no longer wanted. */
export async function waitUntil(
  done: () => boolean,
  tries: number,
  pauseMs: number,
  wanted: () => boolean,
  sleep: (ms: number) => Promise<void>,
): Promise<void> {
  for (let i = 0; i < tries; i++) {
    if (!wanted() || done()) return;
    await sleep(pauseMs);
  }
}

export interface PrintJobDeps {
  sleep(ms: number): Promise<void>;
  /** Resolves once the page's fonts have loaded. */
  fontsReady(): Promise<unknown>;
  ready(message: PrintViewReady): Promise<unknown>;
  hideWindow(): Promise<unknown>;
  pageCss(): string;
  /** Where the print operation's "afterprint" is heard. */
  events: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

export interface PrintRun {
  /** A newer job (or the view going away): nothing more happens for this one. */
  cancel(): void;
  /** Settles when the job was handed back, or given up. */
  done: Promise<void>;
}

// Images get 40 × 125 ms, formulas 40 × 100 ms, diagrams 16 × 250 ms and
// code colours 40 × 100 ms at most: a broken image, a blank diagram or a
// grammar that never loads only lengthen the wait.
export function startPrintJob(job: PrintSource, editor: Editor, deps: PrintJobDeps): PrintRun {
  let cancelled = false;
  const wanted = () => !cancelled && !editor.isDestroyed;
  const afterPrint = () => void deps.hideWindow().catch(() => {});
  const done = (async () => {
    if (!wanted()) return;
    loadMarkdownBody(editor, job.markdown);
    deps.events.addEventListener('afterprint', afterPrint);
    const root = editor.view.dom;
    // What gives the note its look (the note pane's class) goes along.
    const note = root.closest('.note-text') ?? root;
    await waitUntil(() => imagesSettled(root), 40, 125, wanted, deps.sleep);
    // Formulas are drawn before the fonts are waited for: KaTeX's own
    // fonts only start loading once a formula uses them.
    await waitUntil(() => !formulasPending(root), 40, 100, wanted, deps.sleep);
    if (!wanted()) return;
    void root.getBoundingClientRect();
    await deps.fontsReady().catch(() => {});
    await waitUntil(() => !diagramsRendering(root), 16, 250, wanted, deps.sleep);
    await waitUntil(() => !codePending(root), 40, 100, wanted, deps.sleep);
    if (!wanted()) return;
    const message: PrintViewReady = {
      id: job.id,
      bodyHtml: handedBackHtml(note),
      pageCss: deps.pageCss(),
      headings: outlineOf(readHeadings(root)),
    };
    if (!wanted()) return;
    // The back end reports a failed export to the main window itself.
    await deps.ready(message).catch(() => {});
  })().catch((e: unknown) => console.error('print job failed:', e));
  return {
    cancel() {
      cancelled = true;
      deps.events.removeEventListener('afterprint', afterPrint);
    },
    done,
  };
}

/** What the back end sends as a job, when it can be one: its Markdown must be text. */
export function asPrintSource(value: unknown): PrintSource | null {
  if (value === null || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  if (typeof v.markdown !== 'string' || typeof v.id !== 'number') return null;
  return {
    id: v.id,
    markdown: v.markdown,
    vaultRoot: typeof v.vaultRoot === 'string' ? v.vaultRoot : '',
    pageMarginMm: typeof v.pageMarginMm === 'number' && Number.isFinite(v.pageMarginMm) ? v.pageMarginMm : null,
  };
}
