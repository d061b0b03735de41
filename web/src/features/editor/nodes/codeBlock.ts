// Fenced code, highlighted by its language, drawn with its toolbar (or as a
// diagram for mermaid).
import BaseCodeBlock from '@tiptap/extension-code-block';
import { codeBlockView } from '../views/codeBlockView';
import { createCodeHighlightPlugin } from '../views/highlighter';

const FENCED = /^ {0,3}(`{3,}|~{3,})/;

export const CodeBlock = BaseCodeBlock.extend({
  parseMarkdown(token, h) {
    // An indented opening fence is still a fence.
    if (token.codeBlockStyle !== 'indented' && !FENCED.test(token.raw ?? '')) return [];
    const language = typeof token.lang === 'string' && token.lang.trim() ? token.lang.trim() : null;
    return h.createNode('codeBlock', { language }, token.text ? [h.createTextNode(token.text)] : []);
  },

  renderMarkdown(node) {
    const language = node.attrs?.language || '';
    const text = (node.content ?? []).map((c) => c.text ?? '').join('');
    // A fence longer than any run of backquotes inside keeps the block whole.
    const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((r) => r.length));
    const fence = '`'.repeat(Math.max(3, longest + 1));
    return `${fence}${language}\n${text}\n${fence}`;
  },

  addNodeView() {
    return codeBlockView;
  },

  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), createCodeHighlightPlugin()];
  },
}).configure({ defaultLanguage: null, enableTabIndentation: false });
