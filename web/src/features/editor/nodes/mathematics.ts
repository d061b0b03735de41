// TeX mathematics: "$…$" inline and "$$…$$" on lines of their own. A dollar
// amount is not mathematics: the opening "$" must be followed by a non-blank,
// the closing one preceded by a non-blank and not followed by a digit, so
// "$5 and $6" stays text. The nodes are those of the library's mathematics
// extension, made here so that KaTeX loads only when a formula is shown.
import { InputRule, mergeAttributes, Node } from '@tiptap/core';
import { nextLineStart } from '../markdown/context';
import { mathView } from '../views/mathView';

const latexAttribute = {
  latex: {
    default: '',
    parseHTML: (element: HTMLElement) => element.getAttribute('data-latex') ?? '',
    renderHTML: (attributes: Record<string, unknown>) => ({ 'data-latex': attributes.latex }),
  },
};

/** One formula node: `latex` its only attribute, drawn by the formula view. */
function mathNode(name: 'inlineMath' | 'blockMath') {
  const inline = name === 'inlineMath';
  const tag = inline ? 'span' : 'div';
  const type = inline ? 'inline-math' : 'block-math';
  return Node.create({
    name,
    group: inline ? 'inline' : 'block',
    inline,
    atom: true,
    addAttributes: () => latexAttribute,
    parseHTML: () => [{ tag: `${tag}[data-type="${type}"]` }],
    renderHTML: ({ HTMLAttributes }) => [tag, mergeAttributes(HTMLAttributes, { 'data-type': type })],
    parseMarkdown: (token) => ({ type: name, attrs: { latex: token.latex } }),
    addNodeView: () => mathView,
  });
}

const BaseInlineMath = mathNode('inlineMath');
const BaseBlockMath = mathNode('blockMath');

export const INLINE_MATH = /^\$(?![\s$])((?:[^$\\]|\\[^\n])*?[^\s$\\])\$(?![\d$])/;
const INLINE_INPUT = /(?<![\\$])\$(?![\s$])([^$\n]*?[^\s$\\])\$(?!\$)$/;
const BLOCK_MATH = /^\$\$([^$]+)\$\$[ \t]*(?:\n|$)/;
const BLOCK_INPUT = /^\$\$(?!\$)([^$\n]+?)\$\$$/;

export const InlineMath = BaseInlineMath.extend({
  markdownTokenizer: {
    name: 'inlineMath',
    level: 'inline',
    start: (src: string) => src.indexOf('$'),
    tokenize: (src: string) => {
      const m = INLINE_MATH.exec(src);
      if (!m) return undefined;
      return { type: 'inlineMath', raw: m[0], latex: m[1].trim() };
    },
  },

  renderMarkdown: (node) => {
    const latex = String(node.attrs?.latex ?? '').trim();
    return latex ? `$${latex}$` : '';
  },

  addInputRules() {
    return [
      new InputRule({
        find: INLINE_INPUT,
        handler: ({ state, range, match }) => {
          const latex = match[1].trim();
          if (!latex) return null;
          state.tr.replaceWith(range.from, range.to, this.type.create({ latex }));
        },
      }),
    ];
  },
});

export const BlockMath = BaseBlockMath.extend({
  markdownTokenizer: {
    name: 'blockMath',
    level: 'block',
    start: (src: string) => nextLineStart(src, /\$\$/),
    tokenize: (src: string) => {
      const m = BLOCK_MATH.exec(src);
      if (!m) return undefined;
      return { type: 'blockMath', raw: m[0], latex: m[1].trim() };
    },
  },

  renderMarkdown: (node) => `$$\n${String(node.attrs?.latex ?? '').trim()}\n$$`,

  addInputRules() {
    return [
      new InputRule({
        find: BLOCK_INPUT,
        handler: ({ state, range, match }) => {
          const latex = match[1].trim();
          const $from = state.doc.resolve(range.from);
          const depth = $from.depth;
          const block = $from.node(depth);
          // The whole text block must be the formula, and its parent must take a display block.
          if (
            block.textContent !== match[0] ||
            !$from.node(depth - 1).canReplaceWith($from.index(depth - 1), $from.index(depth - 1) + 1, this.type)
          )
            return null;
          state.tr.replaceWith($from.before(depth), $from.after(depth), this.type.create({ latex }));
        },
      }),
    ];
  },
});
