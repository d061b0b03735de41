// The paragraph, written so that text that merely looks like the start of
// another block (a list rule taken back with Backspace, a replacement) reads
// back as the same paragraph.
import BaseParagraph from '@tiptap/extension-paragraph';
import { escapeBlockStarts } from '../markdown/markdownText';

const baseRender = BaseParagraph.config.renderMarkdown!;

export const Paragraph = BaseParagraph.extend({
  renderMarkdown(node, h, ctx) {
    return escapeBlockStarts(baseRender.call(this, node, h, ctx));
  },
});
