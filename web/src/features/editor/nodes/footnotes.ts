// Footnote definitions stay ordinary paragraphs: "[^id]: text" and the lines
// after it up to a blank line, read before the link-definition rule can take
// them. Numbering, hiding the markers and the tooltip are decorations on top.
import { Extension, type Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { nextLineStart } from '../markdown/context';

const DEFINITION = /^(?:\[\^[^\]\s^]+\]:[^\n]*(?:\n(?![ \t]*\n)[^\n]+)*)/;

export const FootnoteDefinitions = Extension.create({
  name: 'footnoteDefinition',

  markdownTokenizer: {
    name: 'footnoteDefinition',
    level: 'block',
    start: (src: string) => nextLineStart(src, /\[\^[^\]\s^]+\]:/),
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

const REFERENCE = /\[\^([^\]\s^]+)\]/g;

/** The ids of every footnote reference and definition outside code. */
export function footnoteIds(editor: Editor): Set<string> {
  const ids = new Set<string>();
  editor.state.doc.descendants((node) => {
    if (node.type.spec.code) return false;
    if (node.isText && !node.marks.some((m) => m.type.spec.code)) {
      for (const m of node.text!.matchAll(REFERENCE)) ids.add(m[1]);
    }
    return true;
  });
  return ids;
}

/** "[^n]" at the caret with the lowest free number, and its definition line at the end of the note. */
export function insertFootnote(editor: Editor): boolean {
  const ids = footnoteIds(editor);
  let n = 1;
  while (ids.has(String(n))) n++;
  const id = String(n);
  return editor
    .chain()
    .focus()
    .insertContent(`[^${id}]`)
    .command(({ tr }) => {
      const end = tr.doc.content.size;
      tr.insert(end, tr.doc.type.schema.nodes.paragraph.create(null, tr.doc.type.schema.text(`[^${id}]: `)));
      tr.setSelection(TextSelection.atEnd(tr.doc)).scrollIntoView();
      return true;
    })
    .run();
}
