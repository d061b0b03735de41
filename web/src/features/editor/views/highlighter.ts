// Syntax highlighting of code blocks with shiki. Nothing of shiki is loaded
// until a note shows a block whose language has a grammar; then the
// highlighter is made once for the page, and each grammar is loaded the
// first time a block needs it. Shiki's JavaScript regex engine runs the
// grammars, so the page's policy needs no WebAssembly; the grammars come
// with their patterns already turned into JavaScript ones, since turning
// them at run time blocks the page for seconds on the larger grammars.
import type { HighlighterCore, LanguageRegistration } from 'shiki/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import type { Decoration } from '@tiptap/pm/view';
import {
  createHighlightPlugin,
  type HighlightPluginState,
  type Parser,
  type ParserOptions,
} from 'prosemirror-highlight';
import { createParser } from 'prosemirror-highlight/shiki';
import { highlightGrammar, type Grammar } from './languages';
import { SLICE_MS, sliceLeft, yieldToPage } from './slices';

type GrammarModule = Promise<{ default: LanguageRegistration[] }>;

// One entry per grammar, so that each becomes a file of its own in the build.
const GRAMMARS: Record<Exclude<Grammar, 'plaintext'>, () => GrammarModule> = {
  shellscript: () => import('@shikijs/langs-precompiled/shellscript'),
  c: () => import('@shikijs/langs-precompiled/c'),
  cpp: () => import('@shikijs/langs-precompiled/cpp'),
  csharp: () => import('@shikijs/langs-precompiled/csharp'),
  css: () => import('@shikijs/langs-precompiled/css'),
  diff: () => import('@shikijs/langs-precompiled/diff'),
  go: () => import('@shikijs/langs-precompiled/go'),
  java: () => import('@shikijs/langs-precompiled/java'),
  javascript: () => import('@shikijs/langs-precompiled/javascript'),
  jsx: () => import('@shikijs/langs-precompiled/jsx'),
  json: () => import('@shikijs/langs-precompiled/json'),
  jsonc: () => import('@shikijs/langs-precompiled/jsonc'),
  kotlin: () => import('@shikijs/langs-precompiled/kotlin'),
  markdown: () => import('@shikijs/langs-precompiled/markdown'),
  python: () => import('@shikijs/langs-precompiled/python'),
  rust: () => import('@shikijs/langs-precompiled/rust'),
  sql: () => import('@shikijs/langs-precompiled/sql'),
  swift: () => import('@shikijs/langs-precompiled/swift'),
  typescript: () => import('@shikijs/langs-precompiled/typescript'),
  tsx: () => import('@shikijs/langs-precompiled/tsx'),
  xml: () => import('@shikijs/langs-precompiled/xml'),
  html: () => import('@shikijs/langs-precompiled/html'),
  yaml: () => import('@shikijs/langs-precompiled/yaml'),
  lua: () => import('@shikijs/langs-precompiled/lua'),
  php: () => import('@shikijs/langs-precompiled/php'),
  r: () => import('@shikijs/langs-precompiled/r'),
  dart: () => import('@shikijs/langs-precompiled/dart'),
  ruby: () => import('@shikijs/langs-precompiled/ruby'),
  toml: () => import('@shikijs/langs-precompiled/toml'),
  dockerfile: () => import('@shikijs/langs-precompiled/docker'),
};

function patternsOf(value: unknown, out: Set<RegExp>, seen: Set<object>): Set<RegExp> {
  if (!value || typeof value !== 'object' || seen.has(value)) return out;
  seen.add(value);
  if (value instanceof RegExp) out.add(value);
  else for (const v of Object.values(value)) patternsOf(v, out, seen);
  return out;
}

/**
 * The browser compiles a pattern the first time it runs, and a grammar has
 * hundreds of large ones: run each once, a slice at a time, so that the
 * first colouring of a block does not hold the page for a second.
 */
async function compilePatterns(grammars: readonly LanguageRegistration[]) {
  let start = performance.now();
  for (const pattern of patternsOf(grammars, new Set(), new Set())) {
    if (performance.now() - start > SLICE_MS) {
      await yieldToPage();
      start = performance.now();
    }
    // The scanner runs plain patterns as they are and emulated ones as a
    // native copy of the same source; the engine keeps one compilation per source.
    const native = pattern.constructor === RegExp ? pattern : new RegExp(pattern.source, pattern.flags);
    native.lastIndex = 0;
    native.exec('');
    native.lastIndex = 0;
  }
}

/** The name shiki knows a grammar by (its Dockerfile grammar is called "docker"). */
const shikiName = (g: Grammar) => (g === 'dockerfile' ? 'docker' : g);

let highlighter: Promise<HighlighterCore> | null = null;
let ready: HighlighterCore | null = null;
let tokenParser: Parser | null = null;
const loads = new Map<Grammar, Promise<void>>();
const loaded = new Set<Grammar>();
const failed = new Set<Grammar>();

function getHighlighter(): Promise<HighlighterCore> {
  highlighter ??= (async () => {
    const [{ createHighlighterCore }, { createJavaScriptRawEngine }] = await Promise.all([
      import('shiki/core'),
      import('@shikijs/engine-javascript/raw'),
    ]);
    const h = await createHighlighterCore({
      themes: [import('shiki/themes/github-light.mjs'), import('shiki/themes/github-dark.mjs')],
      langs: [],
      engine: createJavaScriptRawEngine(),
    });
    tokenParser = createParser(h, {
      themes: { light: 'github-light', dark: 'github-dark' },
      defaultColor: false,
      // A line cut off by the limit stays one plain token; the first lines a
      // grammar sees on a busy machine can take longer than the default.
      tokenizeTimeLimit: 3000,
    });
    ready = h;
    return h;
  })();
  return highlighter;
}

/** Loads a grammar once; concurrent callers share the load. Never rejects: a failure leaves blocks plain. */
export function loadGrammar(grammar: Exclude<Grammar, 'plaintext'>): Promise<void> {
  let load = loads.get(grammar);
  if (!load) {
    load = (async () => {
      const h = await getHighlighter();
      if (!h.getLoadedLanguages().includes(shikiName(grammar))) {
        const registrations = (await GRAMMARS[grammar]()).default;
        await compilePatterns(registrations);
        await h.loadLanguage(registrations);
      }
      loaded.add(grammar);
    })().catch((error: unknown) => {
      failed.add(grammar);
      console.error(`could not load the ${grammar} grammar:`, error);
    });
    loads.set(grammar, load);
  }
  return load;
}

/** What has been asked for so far (for tests and the benchmark). */
export function highlightLoads(): { highlighter: boolean; grammars: Grammar[] } {
  return { highlighter: highlighter !== null, grammars: [...loads.keys()] };
}

/**
 * Decorations for one block: none without a grammar, tokens coloured for
 * both themes once the grammar is there, else the load (or the next slice
 * of time) to wait for; the plugin draws the blocks again when everything
 * it waits for is done.
 */
export function highlightParser(options: ParserOptions): Decoration[] | Promise<void> {
  const grammar = highlightGrammar(options.language);
  if (!grammar || failed.has(grammar) || !options.content.trim()) return [];
  if (ready && tokenParser && loaded.has(grammar)) {
    if (!sliceLeft()) return yieldToPage();
    return tokenParser({ ...options, language: shikiName(grammar) }) as Decoration[];
  }
  return loadGrammar(grammar);
}

/** Whether a transaction changed text in, or next to, a code block. */
function touchesCode(tr: Transaction): boolean {
  const code = (doc: PMNode, from: number, to: number) => {
    let found = false;
    doc.nodesBetween(Math.max(0, from - 1), Math.min(doc.content.size, to + 1), (node) => {
      if (node.type.name === 'codeBlock') found = true;
      return !found && !node.isTextblock;
    });
    return found;
  };
  return tr.steps.some((_, i) => {
    let hit = false;
    const after = tr.docs[i + 1] ?? tr.doc;
    tr.mapping.maps[i].forEach((oldStart, oldEnd, newStart, newEnd) => {
      hit ||= code(tr.docs[i], oldStart, oldEnd) || code(after, newStart, newEnd);
    });
    return hit;
  });
}

/**
 * The library's plugin draws every block's decorations anew after each
 * change; typing outside code only moves them, so then they are moved.
 */
export function createCodeHighlightPlugin() {
  const plugin = createHighlightPlugin({ parser: highlightParser as Parser, nodeTypes: ['codeBlock'] });
  const field = plugin.spec.state!;
  const apply = field.apply;
  field.apply = function (tr, value: HighlightPluginState, before, after) {
    if (tr.docChanged && !tr.getMeta('prosemirror-highlight-refresh') && !value.promises.length && !touchesCode(tr)) {
      return {
        cache: value.cache.invalidate(tr),
        decorations: value.decorations?.map(tr.mapping, tr.doc),
        promises: [],
      };
    }
    return apply.call(this, tr, value, before, after);
  };
  return plugin;
}
