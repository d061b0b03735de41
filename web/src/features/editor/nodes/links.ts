// The link mark, for web links and note links alike. It keeps its target as
// written (`href`), the note path it leads to (`decodedHref`) and, for a link
// read from a wiki link, the wiki target as written (`wiki`), so that link
// following, broken-link marks and the pickers can tell the two forms apart.
// A changed or new link is written in the Markdown form.
import { Extension, InputRule } from '@tiptap/core';
import BaseLink from '@tiptap/extension-link';
import type { EditorContext } from '../markdown/context';
import { noteRelOfHref, WIKI_LINK, wikiLinkTarget } from '../markdown/noteLinks';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const WEB = /^(?:https?|mailto):/i;

/**
 * Note paths are always allowed; of the rest only web and mail addresses,
 * the only ones a click follows ("//host" names no note and no scheme).
 */
export function isAllowedLinkTarget(url: string, defaultValidate: (url: string) => boolean): boolean {
  if (!SCHEME.test(url) && !url.startsWith('//')) return true;
  return WEB.test(url) && defaultValidate(url);
}

function markdownDestination(href: string): string {
  // A backslash before punctuation would be read as an escape.
  const escaped = href.replace(/\\(?=[!-/:-@[-`{-~]|$)/g, '\\\\');
  return /[\s()<>]/.test(href) ? `<${escaped.replace(/[<>]/g, encodeURIComponent)}>` : escaped;
}

export const Link = BaseLink.extend({
  inclusive: false,

  addAttributes() {
    return {
      ...this.parent?.(),
      decodedHref: {
        default: null,
        parseHTML: (el: HTMLElement) => noteRelOfHref(el.getAttribute('href') ?? ''),
        renderHTML: () => ({}),
      },
      wiki: {
        default: null,
        parseHTML: (el: HTMLElement) => el.getAttribute('data-wiki'),
        renderHTML: (attrs: { wiki?: string | null }) => (attrs.wiki ? { 'data-wiki': attrs.wiki } : {}),
      },
    };
  },

  parseMarkdown(token, h) {
    const href = token.href ?? '';
    return h.applyMark('link', h.parseInline(token.tokens ?? []), {
      href,
      title: token.title || null,
      decodedHref: noteRelOfHref(href),
    });
  },

  renderMarkdown(node, h) {
    const href = String(node.attrs?.href ?? '');
    const title = node.attrs?.title ? String(node.attrs.title) : '';
    const text = h.renderChildren(node);
    const dest = markdownDestination(href);
    return title ? `[${text}](${dest} "${title.replace(/"/g, '\\"')}")` : `[${text}](${dest})`;
  },
}).configure({
  autolink: true,
  defaultProtocol: 'https',
  openOnClick: false,
  enableClickSelection: false,
  linkOnPaste: true,
  HTMLAttributes: { class: 'vaskel-link', target: null, rel: null },
  isAllowedUri: (url, ctx) => isAllowedLinkTarget(url, ctx.defaultValidate),
});

/**
 * Reads "[[target#heading|alias]]" as a link mark to the resolved note.
 * Code spans and code blocks never reach it, so they keep their brackets.
 */
export const WikiLinkReader = Extension.create<{ context: EditorContext | null }>({
  name: 'wikiLinkReader',

  addOptions() {
    return { context: null };
  },

  markdownTokenName: 'wikiLink',

  markdownTokenizer: {
    name: 'wikiLink',
    level: 'inline',
    start: (src: string) => src.indexOf('[['),
    tokenize: (src: string, tokens: { type?: string; raw?: string }[]) => {
      // "![[…]]" embeds a file; it is no note link and stays text as written.
      const before = tokens[tokens.length - 1];
      if (before?.type === 'text' && before.raw?.endsWith('!')) return undefined;
      const m = new RegExp(`^${WIKI_LINK.source}`).exec(src);
      if (!m) return undefined;
      return { type: 'wikiLink', raw: m[0], target: m[1], alias: m[2] };
    },
  },

  parseMarkdown(token, h) {
    const notes = this.options.context?.notes() ?? [];
    const { label, href } = wikiLinkTarget(String(token.target), token.alias as string | undefined, notes);
    return h.applyMark('link', [h.createTextNode(label)], {
      href,
      title: null,
      decodedHref: noteRelOfHref(href),
      wiki: String(token.target).trim(),
    });
  },
});

/** Typing the closing "]]" of a wiki link turns it into a note link and a space. */
export const WikiLinkInput = Extension.create<{ context: EditorContext | null }>({
  name: 'wikiLink',

  addOptions() {
    return { context: null };
  },

  addInputRules() {
    return [
      new InputRule({
        find: new RegExp(`${WIKI_LINK.source}$`),
        handler: ({ state, range, match }) => {
          const mark = state.schema.marks.link;
          if (!mark) return null;
          const { label, href } = wikiLinkTarget(match[1], match[2], this.options.context?.notes() ?? []);
          if (!label) return null;
          const link = mark.create({ href, decodedHref: noteRelOfHref(href) });
          state.tr.replaceWith(range.from, range.to, [state.schema.text(label, [link]), state.schema.text(' ')]);
        },
      }),
    ];
  },
});
