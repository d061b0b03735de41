// Markdown the document cannot hold as formatted content is kept as its own
// source text: HTML blocks and comments, link reference definitions and
// inline HTML other than the few tags the schema reads. Such text is shown
// as source and written back character for character.
import { Extension, Node } from '@tiptap/core';
import type { EditorContext } from '../markdown/context';

export const SourceBlock = Node.create({
  name: 'sourceBlock',
  group: 'block',
  content: 'text*',
  marks: '',
  code: true,
  defining: true,

  addAttributes() {
    return {
      kind: {
        default: 'html',
        parseHTML: (el: HTMLElement) => el.getAttribute('data-kind') ?? 'html',
        renderHTML: (a: { kind: string }) => ({ 'data-kind': a.kind }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'pre[data-type="source-block"]', preserveWhitespace: 'full' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['pre', { ...HTMLAttributes, 'data-type': 'source-block', class: 'source-block', spellcheck: 'false' }, 0];
  },

  markdownTokenName: 'html',

  parseMarkdown(token, h) {
    const raw = String(token.raw ?? token.text ?? '');
    // A lone <img> is a sized image; the image node reads it.
    if (!token.block || /^\s*<img\b[^>]*>\s*$/i.test(raw)) return [];
    const text = raw.replace(/\s+$/, '');
    return h.createNode('sourceBlock', { kind: 'html' }, text ? [h.createTextNode(text)] : []);
  },

  renderMarkdown(node) {
    return (node.content ?? []).map((c) => c.text ?? '').join('');
  },
});

export const ReferenceDefinitions = Extension.create<{ context: EditorContext | null }>({
  name: 'referenceDefinitions',
  addOptions() {
    return { context: null };
  },
  markdownTokenName: 'def',
  parseMarkdown(token, h) {
    if (this.options.context?.quietDefinitions) return [];
    const text = String(token.raw ?? '').replace(/\s+$/, '');
    return h.createNode('sourceBlock', { kind: 'definition' }, [h.createTextNode(text)]);
  },
});

// Tags the schema reads itself (marks, line breaks, images).
const KNOWN_TAGS = new Set(['a', 'b', 'strong', 'i', 'em', 's', 'del', 'strike', 'u', 'code', 'br', 'img']);
const INLINE_HTML = /^(?:<!--[\s\S]*?-->|<\/?([A-Za-z][\w-]*)(?:\s+[^<>]*?)?\s*\/?>)/;

export const HtmlInline = Node.create({
  name: 'htmlInline',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      html: {
        default: '',
        parseHTML: (el: HTMLElement) => el.getAttribute('data-html') ?? '',
        renderHTML: (a: { html: string }) => ({ 'data-html': a.html }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'span[data-type="html-inline"]' }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return ['span', { ...HTMLAttributes, 'data-type': 'html-inline', class: 'html-inline' }, String(node.attrs.html)];
  },

  renderText({ node }) {
    return String(node.attrs.html);
  },

  markdownTokenizer: {
    name: 'htmlInline',
    level: 'inline',
    start: (src: string) => src.indexOf('<'),
    tokenize: (src: string) => {
      const m = INLINE_HTML.exec(src);
      if (!m || (m[1] && KNOWN_TAGS.has(m[1].toLowerCase()))) return undefined;
      return { type: 'htmlInline', raw: m[0], html: m[0] };
    },
  },

  parseMarkdown(token, h) {
    return h.createNode('htmlInline', { html: String(token.html) });
  },

  renderMarkdown(node) {
    return String(node.attrs?.html ?? '');
  },
});
