// Task lines with four states: todo "[ ]", doing "[/]", done "[x]" and
// canceled "[-]". The library knows only the first and the third, so doing
// and canceled boxes are read as todo boxes with an in-band marker that the
// task item turns into its `status`, and written back from it. A checked
// item never has a status: every change here keeps it so.
import { Extension, InputRule, type Editor, type MarkdownToken } from '@tiptap/core';
import { TaskItem as BaseTaskItem, TaskList as BaseTaskList } from '@tiptap/extension-list';
import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { listWindow, toBlankLine } from '../markdown/context';
import { CANCELED_STAMP, DONE_STAMP, rewriteClosedStamps, taskStampsPlugin } from './taskStamps';
import './tasks.css';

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

/** The innermost task item holding `pos`, and its position. */
export function taskItemAt(doc: PMNode, pos: number): { node: PMNode; pos: number } | null {
  const $pos = doc.resolve(pos);
  for (let d = $pos.depth; d > 0; d--) {
    const node = $pos.node(d);
    if (node.type.name === 'taskItem') return { node, pos: $pos.before(d) };
  }
  return null;
}

/** Makes the task around the selection's start doing or canceled, exchanging its closed stamp. */
export function setTaskStatusIn(tr: Transaction, status: 'doing' | 'canceled'): boolean {
  const start = tr.selection.from;
  const item = taskItemAt(tr.doc, start);
  if (!item) return false;
  const steps = tr.steps.length;
  tr.setNodeMarkup(item.pos, undefined, { ...item.node.attrs, checked: false, status });
  rewriteClosedStamps(tr, item.pos, status === 'canceled' ? CANCELED_STAMP : null, true);
  tr.setSelection(TextSelection.create(tr.doc, tr.mapping.slice(steps).map(start, -1)));
  return true;
}

/** The "/" menu's doing and canceled items: the block becomes a task first when it is none. */
export function applyTaskStatus(editor: Editor, status: 'doing' | 'canceled'): boolean {
  editor.commands.focus();
  if (!taskItemAt(editor.state.doc, editor.state.selection.from)) editor.commands.toggleTaskList();
  return editor.commands.setTaskStatus(status);
}

const TASK_ITEM_LABEL = 'Task item';

export const TaskItem = BaseTaskItem.extend({
  addCommands() {
    return {
      setTaskStatus:
        (status: 'doing' | 'canceled') =>
        ({ tr, dispatch }) => {
          if (!dispatch) return !!taskItemAt(tr.doc, tr.selection.from);
          return setTaskStatusIn(tr, status);
        },
    };
  },

  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), taskStampsPlugin()];
  },

  // A box click makes the item done with a fresh done stamp, or todo without
  // its closed stamps; the selection stays where it was.
  addNodeView() {
    return ({ node, getPos, editor }) => {
      const li = document.createElement('li');
      const label = document.createElement('label');
      const input = document.createElement('input');
      const box = document.createElement('span');
      const content = document.createElement('div');
      li.dataset.type = 'taskItem';
      label.contentEditable = 'false';
      input.type = 'checkbox';
      box.className = 'task-box';
      label.append(input, box);
      li.append(label, content);
      const show = (n: PMNode) => {
        li.dataset.checked = String(!!n.attrs.checked);
        if (n.attrs.status) li.dataset.status = n.attrs.status;
        else delete li.dataset.status;
        input.checked = !!n.attrs.checked;
        input.setAttribute('aria-label', (n.firstChild?.textContent ?? '').trim() || TASK_ITEM_LABEL);
      };
      show(node);
      input.addEventListener('mousedown', (ev) => ev.preventDefault());
      input.addEventListener('change', () => {
        const pos = typeof getPos === 'function' ? getPos() : undefined;
        const current = typeof pos === 'number' ? editor.state.doc.nodeAt(pos) : null;
        if (!editor.isEditable || typeof pos !== 'number' || current?.type.name !== 'taskItem') {
          input.checked = !input.checked;
          return;
        }
        const checked = input.checked;
        const tr = editor.state.tr.setNodeMarkup(pos, undefined, { ...current.attrs, checked, status: null });
        rewriteClosedStamps(tr, pos, checked ? DONE_STAMP : null);
        editor.view.dispatch(tr);
      });
      return {
        dom: li,
        contentDOM: content,
        update: (n: PMNode) => {
          if (n.type !== node.type) return false;
          show(n);
          return true;
        },
      };
    };
  },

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
    const box = node.attrs?.checked
      ? 'x'
      : node.attrs?.status === 'doing'
        ? '/'
        : node.attrs?.status === 'canceled'
          ? '-'
          : ' ';
    const text = baseRender.call(this, { ...node, attrs: { ...node.attrs, checked: false } }, h, ctx);
    return text.replace(/^(\s*- )\[ \]/, `$1[${box}]`);
  },
}).configure({ nested: true });

const inCode = (state: EditorState) => !!state.selection.$from.parent.type.spec.code;

function inList(state: EditorState): boolean {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) {
    const name = $from.node(d).type.name;
    if (name === 'bulletList' || name === 'orderedList' || name === 'taskList') return true;
  }
  return false;
}

/** "[/] " or "[-] " at the start of a line: a doing or canceled task. */
export const TaskStatusInput = Extension.create({
  name: 'taskStatusInput',
  priority: 1000,
  addInputRules() {
    return [
      new InputRule({
        find: /^\s*\[([/-])\]\s$/,
        handler: ({ state, range, match, chain }) => {
          if (inCode(state)) return null;
          const status = match[1] === '/' ? 'doing' : 'canceled';
          const c = chain().deleteRange(range);
          if (!taskItemAt(state.doc, range.from)) c.toggleTaskList();
          c.setTaskStatus(status).run();
        },
      }),
    ];
  },
});

/** "* " at the start of a line outside lists: a task list ("- " and "+ " stay bullets). */
export const StarTask = Extension.create({
  name: 'starTask',
  priority: 1000,
  addInputRules() {
    return [
      new InputRule({
        find: /^\s*\*\s$/,
        handler: ({ state, range, chain }) => {
          if (inCode(state) || inList(state)) return null;
          chain().deleteRange(range).toggleTaskList().run();
        },
      }),
    ];
  },
});

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    taskItemStatus: {
      /** Makes the task at the selection doing or canceled. */
      setTaskStatus: (status: 'doing' | 'canceled') => ReturnType;
    };
  }
}
