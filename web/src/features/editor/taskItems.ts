// Task lines with four states: todo "[ ]", doing "[/]", done "[x]" and
// canceled "[-]". The library knows only the first and the third, so doing
// and canceled boxes are read as todo boxes with an in-band marker that the
// task item turns into its `status`, and written back from it.
import type { MarkdownToken } from '@tiptap/core';
import { TaskItem as BaseTaskItem, TaskList as BaseTaskList } from '@tiptap/extension-list';
import { listWindow, toBlankLine } from './context';

export type TaskStatus = 'doing' | 'canceled' | null;

const STATUS_BOX = /^(\s*[-+*]\s+)\[([/-])\](\s)/gm;
const MARKER = /\uE000[dc]/g;

const base = BaseTaskList.config.markdownTokenizer!;

export const TaskList = BaseTaskList.extend({
  markdownTokenizer: {
    ...base,
    start(src: string) {
      const start = base.start as (src: string) => number;
      return start(toBlankLine(src).replace(STATUS_BOX, '$1[ ]$3'));
    },
    tokenize(src, tokens, lexer) {
      if (!/^[ \t]*[-+*][ \t]+\[[ xX/-]\][ \t]/.test(src)) return undefined;
      const marked = listWindow(src).replace(
        STATUS_BOX,
        (_m, lead: string, box: string, ws: string) => `${lead}[ ]${ws}\uE000${box === '/' ? 'd' : 'c'}`,
      );
      const token = base.tokenize(marked, tokens, lexer);
      if (!token) return token;
      // The raw text is the source's own, so the lexer moves on by the right length.
      return { ...token, raw: src.slice(0, (token.raw ?? '').replace(MARKER, '').length) };
    },
  },
});

function takeMarker(token: MarkdownToken): TaskStatus {
  const text = token.text ?? '';
  if (!text.startsWith('\uE000')) return null;
  const status: TaskStatus = text[1] === 'd' ? 'doing' : text[1] === 'c' ? 'canceled' : null;
  if (!status) return null;
  token.text = text.slice(2);
  if (typeof token.mainContent === 'string') token.mainContent = token.mainContent.replace(/^\uE000[dc]/, '');
  const first = token.tokens?.[0];
  if (first) {
    if (typeof first.text === 'string') first.text = first.text.replace(/^\uE000[dc]/, '');
    if (typeof first.raw === 'string') first.raw = first.raw.replace(/^\uE000[dc]/, '');
  }
  return status;
}

const baseParse = BaseTaskItem.config.parseMarkdown!;
const baseRender = BaseTaskItem.config.renderMarkdown!;

export const TaskItem = BaseTaskItem.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      status: {
        default: null,
        keepOnSplit: true,
        parseHTML: (el: HTMLElement) => {
          const s = el.getAttribute('data-status');
          return s === 'doing' || s === 'canceled' ? s : null;
        },
        renderHTML: (attrs: { status?: TaskStatus }) => (attrs.status ? { 'data-status': attrs.status } : {}),
      },
    };
  },

  parseMarkdown(token, h) {
    const status = takeMarker(token);
    const node = baseParse.call(this, token, h) as { attrs?: Record<string, unknown> };
    if (status) node.attrs = { ...(node.attrs ?? {}), checked: false, status };
    return node;
  },

  renderMarkdown(node, h, ctx) {
    const box = node.attrs?.checked ? 'x' : node.attrs?.status === 'doing' ? '/' : node.attrs?.status === 'canceled' ? '-' : ' ';
    const text = baseRender.call(this, { ...node, attrs: { ...node.attrs, checked: false } }, h, ctx);
    return text.replace(/^(\s*- )\[ \]/, `$1[${box}]`);
  },
}).configure({ nested: true });
