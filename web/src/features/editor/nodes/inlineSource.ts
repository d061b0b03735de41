// Line breaks, code spans and empty list items, written so that they read
// back as they were.
//
// A line break inside a paragraph reads as a break either way (the editor
// reads single line breaks as breaks), but other Markdown readers show a
// plain line break as a space: a break that was written plain is written
// plain again, a new one with two trailing spaces.
//
// A code span's text is kept exactly: padding with spaces is part of the
// syntax only when it is a single space on both sides.
import { Code as BaseCode } from '@tiptap/extension-code';
import { HardBreak as BaseHardBreak } from '@tiptap/extension-hard-break';
import { ListItem as BaseListItem } from '@tiptap/extension-list';

export const HardBreak = BaseHardBreak.extend({
  addAttributes() {
    return {
      soft: { default: false, rendered: false, keepOnSplit: false },
    };
  },

  parseMarkdown(token) {
    // marked reads "\n", " \n", "  \n" and "\\\n" all as breaks.
    const raw = String(token.raw ?? '');
    const soft = !raw.startsWith('\\') && !/^ {2,}/.test(raw);
    return { type: 'hardBreak', attrs: { soft } };
  },

  renderMarkdown(node) {
    return node.attrs?.soft ? '\n' : '  \n';
  },
});

// Whitespace at the ends of a code span would be moved out of the span by
// the serialiser (it does so for every mark); the writer hides it behind
// noncharacters, one for each kind of white space, while serialising.
const WHITE =
  '\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff';
const HIDDEN_FIRST = 0xfdd0;

/** A code span's text with the white space at its ends hidden from the serialiser. */
export function hideEndSpaces(text: string): string {
  return text.replace(/^\s+|\s+$/g, (ws) =>
    [...ws].map((c) => (WHITE.includes(c) ? String.fromCharCode(HIDDEN_FIRST + WHITE.indexOf(c)) : c)).join(''),
  );
}

export function revealSpaces(markdown: string): string {
  return markdown.replace(/[\uFDD0-\uFDEF]/g, (c) => WHITE[c.charCodeAt(0) - HIDDEN_FIRST] ?? c);
}

function shortestUnusedRun(text: string): number {
  const used = new Set((text.match(/`+/g) ?? []).map((r) => r.length));
  let n = 1;
  while (used.has(n)) n++;
  return n;
}

export const Code = BaseCode.extend({
  renderMarkdown(node, h, context) {
    if (!node.content) return '';
    const meta = (context as { meta?: { markText?: unknown } } | undefined)?.meta;
    const text = revealSpaces(typeof meta?.markText === 'string' ? meta.markText : '');
    const fence = '`'.repeat(shortestUnusedRun(text));
    // A reader strips one space from each end when both ends have one (and
    // the span is not all spaces); a backquote at an end needs a space too.
    const pad = /^`|`$/.test(text) || (/^ [\s\S]* $/.test(text) && /[^ ]/.test(text)) ? ' ' : '';
    return `${fence}${pad}${h.renderChildren(node.content)}${pad}${fence}`;
  },
});

const baseItemRender = BaseListItem.config.renderMarkdown!;

/** A list item whose first line is empty is written as its bare marker ("- " would read as text). */
export const ListItem = BaseListItem.extend({
  renderMarkdown(node, h, ctx) {
    return baseItemRender.call(this, node, h, ctx).replace(/^((?:[-+*]|\d{1,9}[.)]))[ \t]+(?=\n|$)/, '$1');
  },
});
