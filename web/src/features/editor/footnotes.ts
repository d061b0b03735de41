// Footnote definitions stay ordinary paragraphs: "[^id]: text" and the lines
// after it up to a blank line, read before the link-definition rule can take
// them. Numbering, hiding the markers and the tooltip are decorations on top.
import { Extension } from '@tiptap/core';
import { toBlankLine } from './context';

const DEFINITION = /^(?:\[\^[^\]\s^]+\]:[^\n]*(?:\n(?![ \t]*\n)[^\n]+)*)/;

export const FootnoteDefinitions = Extension.create({
  name: 'footnoteDefinition',

  markdownTokenizer: {
    name: 'footnoteDefinition',
    level: 'block',
    start: (src: string) => {
      const m = /(?:^|\n)\[\^[^\]\s^]+\]:/.exec(toBlankLine(src));
      return m ? m.index + (m[0].startsWith('\n') ? 1 : 0) : -1;
    },
    tokenize: (src, _tokens, lexer) => {
      const m = DEFINITION.exec(src);
      if (!m) return undefined;
      return { type: 'footnoteDefinition', raw: m[0], text: m[0], tokens: lexer.inlineTokens(m[0]) };
    },
  },

  parseMarkdown(token, h) {
    return h.createNode('paragraph', {}, h.parseInline(token.tokens ?? []));
  },
});
