// Loading and saving a note body so that what the user did not touch keeps
// its bytes.
//
// Loading lexes the body once and cuts it into top-level blocks (the raw
// text of marked's top-level tokens). Each block is read on its own into
// document nodes; the block remembers its source text, the text between it
// and the next block (blank lines, line breaks as written) and the nodes it
// became. ProseMirror never rebuilds a node an edit did not reach, so on
// save a block whose nodes are still the very same objects, in the same
// order, is written as its source. Only the runs of changed or new nodes are
// serialised, and even then the change is carried over onto the old source
// (textPatch): typed or deleted text straight into the source where the
// visible text changed, else the serialiser's change to its own wording of
// the block, so that inside an edited paragraph the untouched words keep
// their form; the result is accepted only when it reads back as the same
// nodes. After a save the written text becomes the new source of its nodes.
import { Extension, type Editor, type JSONContent } from '@tiptap/core';
import type { Node as PMNode, Schema } from '@tiptap/pm/model';
import { EditorState, Plugin, PluginKey, Selection, type Transaction } from '@tiptap/pm/state';
import type { EditorContext } from './context';
import { hideEndSpaces, revealSpaces } from '../nodes/inlineSource';
import { escapeMarkdownText, referenceLabel } from './markdownText';
import { wikiLinksToMarkdown } from './noteLinks';
import { lineStartEscapes, patchText, splitLines, textEditCandidates } from './textPatch';

export interface Block {
  /** The block's source, without the line break that ends it. */
  src: string;
  /** What follows up to the next block; for the last block, the end of the body. */
  sep: string;
  nodes: PMNode[];
}

export interface KeptSource {
  /** Blank lines before the first block. */
  lead: string;
  blocks: Block[];
  /** The line break most of the body uses; new text is written with it. */
  eol: string;
  /** The body's link reference definitions, so that a block read alone resolves its references. */
  definitions: string;
}

interface Storage {
  kept: KeptSource;
  owner: WeakMap<PMNode, { block: Block; index: number }>;
  /** The body's text not in the document yet (a long note opening in pieces), in the pieces it is read in. */
  rest: string[];
}

const EMPTY: KeptSource = { lead: '', blocks: [], eol: '\n', definitions: '' };

const labelsOf = new WeakMap<KeptSource, Set<string>>();

// The reference names the body defines, read once per loaded body.
function definedLabels(kept: KeptSource): Set<string> {
  let labels = labelsOf.get(kept);
  if (!labels) {
    labels = new Set();
    for (const m of kept.definitions.matchAll(/^ {0,3}\[((?:[^\]\\]|\\.)+)\]:/gm)) labels.add(referenceLabel(m[1]));
    labelsOf.set(kept, labels);
  }
  return labels;
}

export function dominantEol(text: string): string {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf++;
        i++;
      } else cr++;
    } else if (c === 10) lf++;
  }
  if (crlf > lf && crlf >= cr) return '\r\n';
  if (cr > lf && cr > crlf) return '\r';
  return '\n';
}

// Offsets in the text with "\n" breaks back to offsets in the text as written:
// only line breaks differ, so a line and a column name the same character.
function offsetMapper(body: string, lf: string): (offset: number) => number {
  if (body.length === lf.length) return (o) => o;
  const lfStarts = [0];
  for (let i = 0; i < lf.length; i++) if (lf.charCodeAt(i) === 10) lfStarts.push(i + 1);
  const bodyStarts = [0];
  for (let i = 0; i < body.length; i++) {
    const c = body.charCodeAt(i);
    if (c === 13 && body.charCodeAt(i + 1) === 10) i++;
    if (c === 10 || c === 13) bodyStarts.push(i + 1);
  }
  return (o) => {
    let lo = 0;
    let hi = lfStarts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (lfStarts[mid] <= o) lo = mid;
      else hi = mid - 1;
    }
    return bodyStarts[lo] + (o - lfStarts[lo]);
  };
}

// Where a block's own text ends: before the blank lines its token swallowed.
function contentLength(raw: string): number {
  return raw.replace(/(?:\n[ \t]*)+$/, '').length;
}

// Blank lines a token took in front of its own text.
function leadingBlank(raw: string): number {
  return raw.length - raw.replace(/^(?:[ \t]*\n)+/, '').length;
}

/** An image inside a paragraph becomes a block of its own, with the text around it in paragraphs. */
export function liftImages(node: JSONContent): JSONContent[] {
  // The children's list is copied only where an image was lifted below: a
  // note of many blocks reads every node through here.
  const content = node.content;
  if (content) {
    let lifted: JSONContent[] | null = null;
    for (let i = 0; i < content.length; i++) {
      const out = liftImages(content[i]);
      if (!lifted && (out.length !== 1 || out[0] !== content[i])) lifted = content.slice(0, i);
      lifted?.push(...out);
    }
    if (lifted) node.content = lifted;
  }
  if (node.type !== 'paragraph' || !node.content?.some((c) => c.type === 'image')) return [node];
  const out: JSONContent[] = [];
  let run: JSONContent[] = [];
  const flush = () => {
    if (run.some((c) => c.type !== 'hardBreak' && (c.type !== 'text' || c.text?.trim()))) {
      out.push({ ...node, content: run });
    }
    run = [];
  };
  for (const c of node.content) {
    if (c.type === 'image') {
      flush();
      out.push(c);
    } else run.push(c);
  }
  flush();
  return out;
}

// A block's visible text: line breaks and block boundaries as "\n", other leaves as U+FFFC.
function leafText(node: PMNode): string {
  if (node.isLeaf) return node.type.name === 'hardBreak' ? '\n' : '\uFFFC';
  return node.textBetween(0, node.content.size, '\n', (leaf) => (leaf.type.name === 'hardBreak' ? '\n' : '\uFFFC'));
}

function hideCodeEnds(node: JSONContent) {
  if (node.type === 'text' && node.text && node.marks?.some((m) => m.type === 'code'))
    node.text = hideEndSpaces(node.text);
  node.content?.forEach(hideCodeEnds);
}

/**
 * Blanks at the start of a paragraph's later lines are not part of its
 * text (the lexer leaves some, for instance before a line it keeps from
 * underlining a quoted paragraph).
 */
export function dropLineIndent(node: JSONContent): void {
  if (!node.content) return;
  if (node.type === 'codeBlock' || node.type === 'sourceBlock') return;
  // Nor are blank lines at its end (a quote's last line with only blanks).
  const last = node.content[node.content.length - 1];
  if (last?.type === 'text' && last.text && !last.marks?.length && /\n[ \t\n]*$/.test(last.text)) {
    const text = last.text.replace(/[ \t]*\n[ \t\n]*$/, '');
    if (text) node.content[node.content.length - 1] = { ...last, text };
    else node.content.pop();
  }
  for (let i = 1; i < node.content.length; i++) {
    const c = node.content[i];
    if (node.content[i - 1].type !== 'hardBreak' || c.type !== 'text' || !c.text) continue;
    if (c.marks?.some((m) => m.type === 'code')) continue;
    const text = c.text.replace(/^[ \t]+/, '');
    if (text) node.content[i] = { ...c, text };
    else node.content.splice(i--, 1);
  }
  node.content.forEach(dropLineIndent);
}

// Blocks whose reading depends on nothing around them but a blank line,
// read together in runs; the node each stands for, where its name differs.
// Two code blocks or quotes that a blank line no longer keeps apart when
// joined read as one, which the run's check finds.
const RUN_TOKENS = new Set(['paragraph', 'heading', 'blockquote', 'code']);
const NODE_OF_RUN_TOKEN: Record<string, string> = { code: 'codeBlock' };

export class MarkdownReader {
  constructor(
    private readonly editor: Editor,
    readonly context: EditorContext,
  ) {}

  private get schema(): Schema {
    return this.editor.schema;
  }

  /** The nodes one block's text stands for; a block the schema cannot hold stays as source. */
  nodesOf(text: string, type: string, definitions: string): PMNode[] {
    const manager = this.editor.markdown!;
    const withDefinitions = type !== 'def' && !!definitions && text.includes('[');
    let nodes: PMNode[] = [];
    this.context.quietDefinitions = withDefinitions;
    try {
      const json = manager.parse(withDefinitions ? `${text}\n\n${definitions}` : text);
      (json.content ?? []).forEach(dropLineIndent);
      nodes = (json.content ?? []).flatMap(liftImages).map((j) => this.schema.nodeFromJSON(j));
      nodes.forEach((n) => n.check());
    } catch {
      nodes = [];
    } finally {
      this.context.quietDefinitions = false;
    }
    if (!nodes.length) {
      nodes = [this.schema.nodes.sourceBlock.create({ kind: 'other' }, text ? this.schema.text(text) : null)];
    }
    return nodes;
  }

  /**
   * The nodes of a run of paragraphs and headings, read in one parse: read
   * one by one, a note of many short blocks spends most of its opening on
   * the parses' own cost. Null when the run does not read back as one node
   * of its own kind per block; its blocks are then read one by one.
   */
  private nodesOfRun(texts: string[], types: string[]): PMNode[][] | null {
    try {
      const json = this.editor.markdown!.parse(texts.join('\n\n')).content ?? [];
      if (json.length !== texts.length) return null;
      if (json.some((j, i) => j.type !== (NODE_OF_RUN_TOKEN[types[i]] ?? types[i]))) return null;
      return json.map((j) => {
        dropLineIndent(j);
        const nodes = liftImages(j).map((n) => this.schema.nodeFromJSON(n));
        nodes.forEach((n) => n.check());
        if (!nodes.length) throw new Error('no nodes');
        return nodes;
      });
    } catch {
      return null;
    }
  }

  read(body: string, definitions?: string): KeptSource {
    const eol = dominantEol(body);
    const lf = body.replace(/\r\n?/g, '\n');
    const at = offsetMapper(body, lf);
    const manager = this.editor.markdown!;
    const instance = manager.instance as unknown as {
      Lexer: new (o: unknown) => { blockTokens(src: string, tokens: unknown[]): { type: string; raw: string }[] };
      defaults: unknown;
    };
    let tokens: { type: string; raw: string }[] = [];
    try {
      // Blocks only: each block's inline text is read when the block is.
      const lexer = new instance.Lexer(instance.defaults) as unknown as {
        tokens: { links: Record<string, unknown> };
        blockTokens(src: string, tokens: unknown[]): { type: string; raw: string }[];
      };
      // A second definition of a name is dropped by the lexer without a
      // token; here every definition is a block of its own (the first still
      // wins where the blocks are read).
      lexer.tokens.links = new Proxy({}, { get: () => undefined, set: () => true });
      tokens = lexer.blockTokens(lf, []);
    } catch {
      tokens = [{ type: 'paragraph', raw: lf }];
    }
    const spans: { start: number; end: number; type: string }[] = [];
    const defs: string[] = [];
    let pos = 0;
    for (const t of tokens) {
      const raw = t.raw ?? '';
      if (!lf.startsWith(raw, pos)) {
        // A tokenizer that did not consume its own text: keep the rest as one block.
        const rest = lf.slice(pos);
        if (rest.trim()) {
          spans.push({ start: pos + leadingBlank(rest), end: pos + contentLength(rest), type: 'rest' });
        }
        pos = lf.length;
        break;
      }
      if (t.type !== 'space' && raw.trim()) {
        spans.push({ start: pos + leadingBlank(raw), end: pos + contentLength(raw), type: t.type });
        if (t.type === 'def') defs.push(raw.trim());
      }
      pos += raw.length;
    }
    const allDefinitions = definitions ?? defs.join('\n');
    const texts = spans.map((s) => lf.slice(s.start, s.end));
    // Blocks whose reading depends on nothing around them but a blank line.
    const plain = (i: number) => RUN_TOKENS.has(spans[i].type) && !(allDefinitions && texts[i].includes('['));
    const read: PMNode[][] = [];
    for (let i = 0; i < spans.length;) {
      let j = i + 1;
      if (plain(i)) while (j < spans.length && plain(j)) j++;
      const run =
        j - i > 1
          ? this.nodesOfRun(
              texts.slice(i, j),
              spans.slice(i, j).map((s) => s.type),
            )
          : null;
      for (let k = i; k < j; k++) read.push(run ? run[k - i] : this.nodesOf(texts[k], spans[k].type, allDefinitions));
      i = j;
    }
    const blocks: Block[] = spans.map((s, i) => ({
      src: body.slice(at(s.start), at(s.end)),
      sep: body.slice(at(s.end), i + 1 < spans.length ? at(spans[i + 1].start) : body.length),
      nodes: read[i],
    }));
    return {
      lead: body.slice(0, spans.length ? at(spans[0].start) : body.length),
      blocks,
      eol,
      definitions: allDefinitions,
    };
  }

  serialize(nodes: readonly PMNode[]): string {
    const content = nodes.map((n) => n.toJSON() as JSONContent);
    const json = JSON.stringify(content);
    // Text that has the hiding characters itself is written as the serialiser does.
    const hide = !/[\uFDD0-\uFDEF]/.test(json) && json.includes('"code"');
    if (hide) content.forEach(hideCodeEnds);
    const markdown = this.editor.markdown!.serialize({ type: 'doc', content });
    return (hide ? revealSpaces(markdown) : markdown).replace(/^\n+|\n+$/g, '');
  }
}

function sameNodes(a: readonly PMNode[], b: readonly PMNode[], strict: boolean): boolean {
  return (
    a.length === b.length && a.every((n, i) => (strict ? n === b[i] : n === b[i] || n.eq(b[i]) || sameButWiki(n, b[i])))
  );
}

// A wiki link written out as a Markdown link reads back without its wiki form.
function sameButWiki(a: PMNode, b: PMNode): boolean {
  const plain = (n: PMNode) =>
    JSON.stringify(n.toJSON(), (key, value) => (key === 'wiki' || key === 'decodedHref' ? undefined : value));
  return plain(a) === plain(b);
}

const isBlankParagraph = (n: PMNode) => n.type.name === 'paragraph' && n.childCount === 0;

type Piece = { block: Block } | { nodes: PMNode[]; replaced: Block[] };

export class MarkdownWriter {
  constructor(
    private readonly reader: MarkdownReader,
    readonly storage: Storage,
  ) {}

  private own(blocks: Block[]) {
    for (const block of blocks) block.nodes.forEach((n, index) => this.storage.owner.set(n, { block, index }));
  }

  reset(kept: KeptSource, rest = this.storage.rest) {
    this.storage.rest = rest;
    this.storage.kept = kept;
    this.storage.owner = new WeakMap();
    this.own(kept.blocks);
  }

  // Wiki links converted in the whole text (so that code is told apart as
  // the text shows it), kept as written on the lines the edit left alone.
  private wikiLinksOfEditedLines(source: string, patched: string): string {
    const converted = wikiLinksToMarkdown(patched, this.reader.context.notes());
    const pl = splitLines(patched);
    const cl = splitLines(converted);
    const sl = splitLines(source);
    if (pl.length !== cl.length) return converted;
    let head = 0;
    while (head < pl.length && head < sl.length && pl[head].text === sl[head].text) head++;
    let tail = 0;
    while (
      tail < pl.length - head &&
      tail < sl.length - head &&
      pl[pl.length - 1 - tail].text === sl[sl.length - 1 - tail].text
    )
      tail++;
    return cl
      .map((l, i) => (i < head || i >= pl.length - tail ? pl[i] : l))
      .map((l) => l.text + l.eol)
      .join('');
  }

  /** Text for a run of changed nodes that took the place of `replaced`, and the blocks it now is. */
  private writeRun(nodes: PMNode[], replaced: Block[], sep: string): Block[] {
    const { kept } = this.storage;
    const eol = kept.eol;
    const fresh = this.reader.serialize(nodes);
    const candidates: string[] = [];
    let source = '';
    if (replaced.length) {
      source = replaced.map((b, i) => b.src + (i < replaced.length - 1 ? b.sep : '')).join('');
      // Typed or deleted text goes straight into the source, between the
      // markup where it reads back as typed.
      const defined = (label: string) => definedLabels(kept).has(label);
      const edits = textEditCandidates(
        source,
        replaced
          .flatMap((b) => b.nodes)
          .map(leafText)
          .join('\n'),
        nodes.map(leafText).join('\n'),
        (typed) => [escapeMarkdownText(typed, defined), typed],
      );
      for (const text of edits) candidates.push(text.includes('[[') ? this.wikiLinksOfEditedLines(source, text) : text);
      const old = replaced
        .map((b, i) => this.reader.serialize(b.nodes) + (i < replaced.length - 1 ? b.sep.replace(/\r\n?/g, '\n') : ''))
        .join('');
      const patched = patchText(source, old, fresh, eol);
      // The edited lines write their wiki links as Markdown note links; the
      // rest of the block's bytes stay as they were.
      if (patched !== null)
        candidates.push(patched.includes('[[') ? this.wikiLinksOfEditedLines(source, patched) : patched);
    }
    // Words that now open a line can make it a list item or a heading.
    if (replaced.length) {
      const escaped = candidates.slice(0, 8).flatMap((text) => lineStartEscapes(text, source));
      candidates.push(...escaped);
    }
    const written = fresh.replace(/\n/g, eol);
    candidates.push(written);
    const reads = new Map<string, PMNode[] | null>();
    for (const text of new Set(candidates)) {
      const read = this.reader.read(text, kept.definitions);
      const readNodes = read.blocks.flatMap((b) => b.nodes);
      reads.set(text, read.lead === '' ? readNodes : null);
      if (read.lead === '' && sameNodes(readNodes, nodes, false)) {
        // The nodes themselves stay; the blocks now own them.
        let k = 0;
        for (const b of read.blocks) b.nodes = b.nodes.map(() => nodes[k++]);
        read.blocks[read.blocks.length - 1].sep = sep;
        return read.blocks;
      }
    }
    // Nothing reads back exactly (the serialiser's own limits): the first
    // text that reads as the serialiser's own does, which keeps more of the
    // source, else the serialiser's.
    const meant = reads.get(written);
    for (const [text, readNodes] of reads) {
      if (text !== written && meant && readNodes && sameNodes(readNodes, meant, false))
        return [{ src: text, sep, nodes }];
    }
    return [{ src: written, sep, nodes }];
  }

  write(doc: PMNode): string {
    const { kept, owner } = this.storage;
    const order = new Map(kept.blocks.map((b, i) => [b, i]));
    const children: PMNode[] = [];
    doc.forEach((n) => children.push(n));

    const pieces: Piece[] = [];
    const used = new Set<Block>();
    let run: PMNode[] = [];
    const flush = () => {
      if (run.length) pieces.push({ nodes: run, replaced: [] });
      run = [];
    };
    for (let i = 0; i < children.length;) {
      const own = owner.get(children[i]);
      if (
        own &&
        own.index === 0 &&
        !used.has(own.block) &&
        sameNodes(children.slice(i, i + own.block.nodes.length), own.block.nodes, true)
      ) {
        flush();
        pieces.push({ block: own.block });
        used.add(own.block);
        i += own.block.nodes.length;
      } else {
        run.push(children[i++]);
      }
    }
    flush();

    // A run of changed nodes stands in for the blocks that were between its kept neighbours.
    const assigned = new Set<Block>();
    pieces.forEach((p, k) => {
      if (!('nodes' in p)) return;
      const before = pieces
        .slice(0, k)
        .reverse()
        .find((q): q is { block: Block } => 'block' in q);
      const after = pieces.slice(k + 1).find((q): q is { block: Block } => 'block' in q);
      const from = before ? order.get(before.block)! : -1;
      const to = after ? order.get(after.block)! : kept.blocks.length;
      if (from >= to) return;
      for (let j = from + 1; j < to; j++) {
        const b = kept.blocks[j];
        if (!used.has(b) && !assigned.has(b)) {
          p.replaced.push(b);
          assigned.add(b);
        }
      }
    });

    const lastBlock = kept.blocks[kept.blocks.length - 1];
    const tail = lastBlock ? lastBlock.sep : '';
    const between = kept.eol + kept.eol;
    const blocks: Block[] = [];
    // Blocks whose separator is the end of the body rather than a gap between blocks.
    const ending = new Set<Block>(lastBlock ? [lastBlock] : []);
    for (const p of pieces) {
      if ('block' in p) {
        blocks.push(p.block);
        continue;
      }
      const nodes = p.nodes.filter((n) => !isBlankParagraph(n));
      if (!nodes.length) continue;
      const flat = p.replaced.flatMap((b) => b.nodes);
      if (p.replaced.length && sameNodes(nodes, flat, false)) {
        // Edited and edited back: the old text still says it.
        let k = 0;
        for (const b of p.replaced) b.nodes = b.nodes.map(() => nodes[k++]);
        blocks.push(...p.replaced);
        continue;
      }
      const lastReplaced = p.replaced[p.replaced.length - 1];
      const written = this.writeRun(nodes, p.replaced, lastReplaced ? lastReplaced.sep : between);
      if (lastReplaced === lastBlock) ending.add(written[written.length - 1]);
      blocks.push(...written);
    }

    const rest = this.storage.rest.join('');
    if (!blocks.length) {
      const out = kept.blocks.length && !rest ? '' : kept.lead;
      this.reset({ ...kept, blocks: [] });
      return out + rest;
    }
    let out = kept.lead;
    const next = blocks.map((b, i) => {
      const isLast = i === blocks.length - 1;
      const sep = isLast ? tail : ending.has(b) || !/[\r\n]/.test(b.sep) ? between : b.sep;
      out += b.src + sep;
      return sep === b.sep ? b : { ...b, sep };
    });
    this.reset({ ...kept, blocks: next });
    return out + rest;
  }

  /** Blocks read from the rest of the body, now in the document after the others. */
  append(blocks: Block[]) {
    for (const b of blocks) this.storage.kept.blocks.push(b);
    this.own(blocks);
  }
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    keptSource: {
      /** Replaces the content with a note body, keeping the undo history (reloads and merges). */
      setMarkdownBody: (body: string) => ReturnType;
    };
  }
}

const writers = new WeakMap<Editor, { reader: MarkdownReader; writer: MarkdownWriter }>();

function docOf(schema: Schema, kept: KeptSource): PMNode {
  const nodes = kept.blocks.flatMap((b) => b.nodes);
  return nodes.length ? schema.topNodeType.create(null, nodes) : schema.topNodeType.createAndFill()!;
}

/**
 * The editor's Markdown load and save. `editor.getMarkdown()` returns the
 * body with every untouched block as it was loaded.
 */
export const KeptSourceExtension = Extension.create<{ context: EditorContext | null }, Storage>({
  name: 'keptSource',

  addOptions() {
    return { context: null };
  },

  addStorage() {
    return { kept: EMPTY, owner: new WeakMap(), rest: [] };
  },

  addProseMirrorPlugins() {
    return [restPlugin()];
  },

  onBeforeCreate() {
    const manager = this.editor.markdown as unknown as {
      codeTypes: Set<string>;
      encodeTextForMarkdown: (text: string, node: JSONContent, parent?: JSONContent) => string;
      parseHTMLToken: (token: { block?: boolean; text?: string; raw?: string }) => JSONContent | JSONContent[] | null;
    };
    // An <img> tag inside a paragraph is an image like "![]()" there (the
    // reader lifts it out of the paragraph); read as inline HTML it would
    // vanish from the document, and from the note once the block is written.
    const parseHTML = manager.parseHTMLToken.bind(manager);
    manager.parseHTMLToken = (token) => {
      if (!token.block && /^<img\b[^<>]*>$/i.test(String(token.text || token.raw || '').trim())) {
        const parsed = parseHTML({ ...token, block: true });
        const images = (Array.isArray(parsed) ? parsed : parsed ? [parsed] : []).filter((n) => n.type === 'image');
        if (images.length) return images;
      }
      return parseHTML(token);
    };
    // Escape only what would be read as Markdown (see markdownText).
    manager.encodeTextForMarkdown = (text, node, parent) => {
      const inCode =
        (parent?.type != null && manager.codeTypes.has(parent.type)) ||
        (node.marks ?? []).some((m) => manager.codeTypes.has(typeof m === 'string' ? m : m.type));
      if (inCode) return text;
      const escaped = escapeMarkdownText(text, (label) => definedLabels(this.storage.kept).has(label));
      // In a link's text a lone bracket would end the text or open another link.
      const inLink = (node.marks ?? []).some((m) => (typeof m === 'string' ? m : m.type) === 'link');
      return inLink
        ? escaped.replace(/(\\*)([[\]])/g, (_m, slashes: string, b: string) =>
            slashes.length % 2 ? _m : `${slashes}\\${b}`,
          )
        : escaped;
    };
    const editor = this.editor;
    const context = this.options.context ?? { notes: () => [], quietDefinitions: false };
    const reader = new MarkdownReader(editor, context);
    const writer = new MarkdownWriter(reader, this.storage);
    writers.set(editor, { reader, writer });
    editor.getMarkdown = () => writer.write(editor.state.doc);
    writer.reset(EMPTY, []);
  },

  onCreate() {
    // Content given as Markdown when the editor was made is read again with its sources kept.
    const initial = this.editor.options.content;
    if (typeof initial === 'string' && this.editor.options.contentType === 'markdown') {
      loadMarkdownBody(this.editor, initial);
    }
  },

  addCommands() {
    return {
      setMarkdownBody:
        (body) =>
        ({ editor, tr, dispatch }) => {
          const w = writers.get(editor as Editor);
          if (!w) return false;
          if (!dispatch) return true;
          const kept = w.reader.read(body);
          tr.replaceWith(0, tr.doc.content.size, docOf(editor.schema, kept).content);
          tr.setMeta('addToHistory', false);
          // The whole text is here: a note still opening stops.
          tr.setMeta(restKey, null);
          generations.set(editor as Editor, (generations.get(editor as Editor) ?? 0) + 1);
          // The step keeps the node objects, so the new blocks own what the document shows.
          w.writer.reset(kept, []);
          return true;
        },
    };
  },
});

/** The document as the serialiser writes it, without any source kept: what an edit falls back to. */
export function serializedBody(editor: Editor): string {
  const w = writers.get(editor);
  if (!w) throw new Error('the editor has no Markdown loader');
  const nodes: PMNode[] = [];
  editor.state.doc.forEach((n) => {
    if (!isBlankParagraph(n)) nodes.push(n);
  });
  return w.reader.serialize(nodes);
}

/** Loads a note body (front matter already split off); the undo history starts afresh. */
export function loadMarkdownBody(editor: Editor, body: string, opts: { inPieces?: boolean } = {}): void {
  const w = writers.get(editor);
  if (!w) throw new Error('the editor has no Markdown loader');
  const pieces = opts.inPieces ? loadingPieces(body) : [body];
  let kept = w.reader.read(pieces[0], pieces.length > 1 ? '' : undefined);
  let next = 1;
  // The first part ends in a paragraph, so that nothing is added after it as if it ended the note.
  while (next < pieces.length && !endsInText(kept.blocks)) {
    kept = joined(kept, w.reader.read(pieces[next++], ''));
  }
  if (pieces.length > 1) kept.eol = dominantEol(body);
  const doc = docOf(editor.schema, kept);
  generations.set(editor, (generations.get(editor) ?? 0) + 1);
  if (next < pieces.length) loadedEnd.set(doc, doc.content.size);
  const state = EditorState.create({ doc, plugins: editor.state.plugins, selection: Selection.atStart(doc) });
  // The fresh state takes the editor's own plugin configuration (the same
  // plugins): a new one makes the view rebuild its plugin views and node
  // views and reset its scroll offset, which lays out the whole new text
  // before it is painted.
  (state as unknown as { config: unknown }).config = (editor.state as unknown as { config: unknown }).config;
  editor.view.updateState(state);
  w.writer.reset(kept, pieces.slice(next));
  if (next < pieces.length) loadLater(editor, generations.get(editor)!);
}

// A long note opens in pieces: the first is shown at once, the rest is
// added between frames so that the window keeps taking input. Until then a
// save writes the part not shown yet as it came, after what the document holds.
const LONG_BODY = 64_000;
const FIRST_PIECE = 24_000;
const PIECE = 12_000;
// A turn (reading a piece, the editor's update, the frame after) aims at
// this long; the next turn's size follows the pace of the last one, so a
// slow or loaded machine takes smaller pieces, not longer pauses.
const TURN_MS = 300;
const MOST = 256_000;

/**
 * A body cut where reading each piece alone reads what the whole would: at
 * a line that starts with a letter or a heading mark, after an empty line,
 * outside fenced code. A body with line breaks other than "\n", link
 * definitions (one piece's reading may depend on another's), or HTML or
 * math blocks or indented fences from there on is not cut there.
 */
export function loadingPieces(body: string, first = FIRST_PIECE, size = PIECE, long = LONG_BODY): string[] {
  if (body.length < long || body.includes('\r') || /^ {0,3}\[[^\n]*\]:/m.test(body)) return [body];
  const pieces: string[] = [];
  let start = 0;
  let want = first;
  let fence: RegExp | null = null;
  let blankBefore = false;
  for (let pos = 0; pos < body.length;) {
    let nl = body.indexOf('\n', pos);
    if (nl < 0) nl = body.length;
    const line = body.slice(pos, nl);
    if (fence) {
      if (fence.test(line)) fence = null;
    } else {
      const open = /^(`{3,}(?=[^`]*$)|~{3,})/.exec(line);
      if (open) fence = new RegExp(`^ {0,3}${open[1]}[~\`]* *$`);
      else if (/^[ \t]*(?:`{3}|~{3}|\$\$|<)/.test(line)) break;
      else if (blankBefore && pos - start >= want && /^(?:\p{L}|#{1,6} )/u.test(line)) {
        pieces.push(body.slice(start, pos));
        start = pos;
        want = size;
      }
    }
    blankBefore = line === '';
    pos = nl + 1;
  }
  pieces.push(body.slice(start));
  return pieces;
}

// What is shown so far ends in a paragraph: after anything else the editor
// adds an empty paragraph at the end, as it would at the note's end, which
// would stay after the rest.
const endsInText = (blocks: readonly Block[]) => {
  const last = blocks[blocks.length - 1]?.nodes.at(-1);
  return !last || last.type.name === 'paragraph';
};

// Pieces start at a line of text, so a piece read alone has no blank lead;
// should it have one, it belongs between the blocks.
function joined(a: KeptSource, b: KeptSource): KeptSource {
  const last = a.blocks[a.blocks.length - 1];
  if (last) last.sep += b.lead;
  return { ...a, lead: last ? a.lead : a.lead + b.lead, blocks: [...a.blocks, ...b.blocks] };
}

const PIECE_META = 'keptSourcePiece';
/** Whether a transaction only adds the rest of a note that is still opening (no edit of the user). */
export const addsOpeningText = (tr: Transaction) => tr.getMeta(PIECE_META) === true;

// Where the next piece goes: after the last one, mapped through every edit since.
const restKey = new PluginKey<number | null>('keptSourceRest');
const loadedEnd = new WeakMap<PMNode, number>();
const generations = new WeakMap<Editor, number>();

export const restPlugin = () =>
  new Plugin<number | null>({
    key: restKey,
    state: {
      init: (_config, state) => loadedEnd.get(state.doc) ?? null,
      apply(tr, end) {
        const set = tr.getMeta(restKey) as number | null | undefined;
        if (set !== undefined) return set;
        return end === null || !tr.docChanged ? end : tr.mapping.map(end, -1);
      },
    },
    props: {
      // Select all and the note's end find the whole note there.
      handleKeyDown(view, event) {
        if (
          (event.ctrlKey || event.metaKey) &&
          (event.key === 'a' || event.key === 'End') &&
          restKey.getState(view.state) != null
        ) {
          const editor = editors.get(view);
          if (editor) finishOpening(editor);
        }
        return false;
      },
    },
  });
const editors = new WeakMap<object, Editor>();

/** Adds what is still to come of an opening note now, in one go. */
export function finishOpening(editor: Editor): void {
  addPieces(editor, Infinity);
}

/** Whether part of the note is still to be added to the document. */
export function isOpening(editor: Editor): boolean {
  return !editor.isDestroyed && restKey.getState(editor.state) != null;
}

function loadLater(editor: Editor, generation: number) {
  editors.set(editor.view, editor);
  let quota = PIECE;
  let added = 0;
  let last = 0;
  // One turn per frame, timed from one to the next, so that the new
  // blocks' layout and paint count too.
  const next = () => requestAnimationFrame(() => setTimeout(turn, 0));
  const turn = () => {
    if (editor.isDestroyed || generations.get(editor) !== generation) return;
    const now = performance.now();
    if (last) quota = Math.max(PIECE, Math.min(MOST, quota * 2, (added / Math.max(now - last, 1)) * TURN_MS));
    last = now;
    added = addPieces(editor, quota);
    if (added && isOpening(editor)) next();
  };
  // After the first part is painted.
  next();
}

// Reads and adds about `chars` characters of what is still to come; how many it added.
function addPieces(editor: Editor, chars: number): number {
  const w = writers.get(editor);
  let end = editor.isDestroyed ? null : restKey.getState(editor.state);
  if (!w || end == null) return 0;
  const storage = w.writer.storage;
  const blocks: Block[] = [];
  let added = 0;
  while (storage.rest.length && (added < chars || !endsInText(blocks))) {
    const piece = storage.rest.shift()!;
    added += piece.length;
    const read = w.reader.read(piece, '');
    const last = blocks[blocks.length - 1] ?? storage.kept.blocks[storage.kept.blocks.length - 1];
    if (last) last.sep += read.lead;
    else storage.kept = { ...storage.kept, lead: storage.kept.lead + read.lead };
    blocks.push(...read.blocks);
  }
  const doc = editor.state.doc;
  // An edit across the place joined it into a block: the rest goes after that block.
  const $end = doc.resolve(Math.min(end, doc.content.size));
  end = $end.depth ? $end.after(1) : $end.pos;
  const nodes = blocks.flatMap((b) => b.nodes);
  const size = nodes.reduce((n, node) => n + node.nodeSize, 0);
  const tr = editor.state.tr.insert(end, nodes);
  tr.setMeta('addToHistory', false);
  tr.setMeta(PIECE_META, true);
  tr.setMeta(restKey, storage.rest.length ? end + size : null);
  w.writer.append(blocks);
  editor.view.dispatch(tr);
  return Math.max(added, 1);
}
