// The "/" block menu and the "@" date menu: what the text before the caret
// asks for, the items each menu offers, and how a query picks them.
import type { Editor } from '@tiptap/core';
import type { EditorState } from '@tiptap/pm/state';
import { t, type TextKey } from '../../../texts';
import { insertFootnote } from '../nodes/footnotes';
import { BLOCK_MENU_CODE } from '../views/languages';
import { isoDate } from '../markdown/dates';
import { encodePath } from '../markdown/noteLinks';
import { applyTaskStatus } from '../nodes/taskItems';
import { tokenCompletion } from '../extensions/taskTokens';

export interface Trigger {
  kind: 'block' | 'date';
  query: string;
  from: number;
  to: number;
}

/** The menu the text before a collapsed caret opens, if any. */
export function findTrigger(state: EditorState): Trigger | null {
  const { selection } = state;
  if (!selection.empty) return null;
  const $pos = selection.$from;
  if (!$pos.parent.isTextblock || $pos.parent.type.spec.code) return null;
  const before = $pos.parent.textBetween(0, $pos.parentOffset, undefined, '\ufffc');
  const start = $pos.start();
  const slash = /(?:^|\s)\/([\p{L}\p{N} ]*)$/u.exec(before);
  if (slash) return { kind: 'block', query: slash[1], from: start + before.length - slash[1].length - 1, to: $pos.pos };
  const at = /(?:^|\s)@([\p{L}\p{N}]*)$/u.exec(before);
  // In a task, a word the due-date completion answers is its own: Tab
  // completes it there.
  if (at && tokenCompletion(state)) return null;
  if (at) return { kind: 'date', query: at[1], from: start + before.length - at[1].length - 1, to: $pos.pos };
  return null;
}

export interface MenuItem {
  id: string;
  label: string;
  keywords: string;
  hint: string;
  searchOnly?: boolean;
  /** Picking it keeps the trigger text (the note-link picker replaces it later). */
  keepsTrigger?: boolean;
  run(editor: Editor): void;
}

function insertDateLink(editor: Editor, date: string) {
  const href = encodePath(`journal/${date}.md`);
  editor
    .chain()
    .focus()
    .insertContent([
      { type: 'text', text: date, marks: [{ type: 'link', attrs: { href } }] },
      { type: 'text', text: ' ' },
    ])
    .run();
}

export function dateItems(now: Date = new Date()): MenuItem[] {
  const day = (offset: number) => isoDate(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset));
  const make = (id: string, label: TextKey, keywords: string, offset: number): MenuItem => ({
    id,
    label: t(label),
    keywords,
    hint: day(offset),
    run: (editor) => insertDateLink(editor, day(offset)),
  });
  return [
    make('today', 'slash.today', 'today now 今天 今日', 0),
    make('tomorrow', 'slash.tomorrow', 'tomorrow next 明天 明日', 1),
    make('yesterday', 'slash.yesterday', 'yesterday previous 昨天 昨日', -1),
  ];
}

export interface BlockMenuOptions {
  /** Opens the note-link picker; the item exists only for notes of the vault. */
  linkToNote?: () => void;
}

export function blockItems(options: BlockMenuOptions = {}): MenuItem[] {
  const c = (editor: Editor) => editor.chain().focus();
  const { linkToNote } = options;
  const items: MenuItem[] = [
    ...(linkToNote
      ? [
          {
            id: 'note-link',
            label: t('slash.noteLink'),
            keywords: 'page link reference mention connect',
            hint: '',
            keepsTrigger: true,
            run: () => linkToNote(),
          },
        ]
      : []),
    {
      id: 'text',
      label: t('slash.text'),
      keywords: 'paragraph plain',
      hint: '',
      run: (e) => c(e).setParagraph().run(),
    },
    {
      id: 'h1',
      label: t('slash.h1'),
      keywords: 'title big',
      hint: '#',
      run: (e) => c(e).setHeading({ level: 1 }).run(),
    },
    {
      id: 'h2',
      label: t('slash.h2'),
      keywords: 'subtitle section',
      hint: '##',
      run: (e) => c(e).setHeading({ level: 2 }).run(),
    },
    {
      id: 'h3',
      label: t('slash.h3'),
      keywords: 'subheading',
      hint: '###',
      run: (e) => c(e).setHeading({ level: 3 }).run(),
    },
    {
      id: 'bullet',
      label: t('slash.bullet'),
      keywords: 'unordered ul',
      hint: '-',
      run: (e) => c(e).toggleBulletList().run(),
    },
    {
      id: 'numbered',
      label: t('slash.numbered'),
      keywords: 'ordered ol',
      hint: '1.',
      run: (e) => c(e).toggleOrderedList().run(),
    },
    {
      id: 'task',
      label: t('slash.task'),
      keywords: 'todo checkbox check',
      hint: '*',
      run: (e) => c(e).toggleTaskList().run(),
    },
    {
      id: 'task-doing',
      label: t('slash.taskDoing'),
      keywords: 'in progress doing started wip task',
      hint: '[/]',
      run: (e) => applyTaskStatus(e, 'doing'),
    },
    {
      id: 'task-canceled',
      label: t('slash.taskCanceled'),
      keywords: 'canceled cancelled dropped abandoned task',
      hint: '[-]',
      run: (e) => applyTaskStatus(e, 'canceled'),
    },
    {
      id: 'quote',
      label: t('slash.quote'),
      keywords: 'blockquote',
      hint: '>',
      run: (e) => c(e).toggleBlockquote().run(),
    },
    {
      id: 'callout',
      label: t('slash.callout'),
      keywords: 'callout alert note tip warning admonition',
      hint: '> [!note]',
      run: (e) => c(e).setBlockquote().insertContent('[!note] ').run(),
    },
    {
      id: 'footnote',
      label: t('slash.footnote'),
      keywords: 'footnote reference note citation',
      hint: '[^1]',
      run: (e) => insertFootnote(e),
    },
    ...BLOCK_MENU_CODE.map((o): MenuItem =>
      o.language === null
        ? {
            id: 'code',
            label: t('slash.code'),
            keywords: 'code snippet pre fence',
            hint: '```',
            run: (e) => c(e).setCodeBlock().run(),
          }
        : {
            id: `code-${o.language}`,
            label: `${t('slash.code')}: ${o.name}`,
            keywords: `code snippet pre fence ${o.language} ${o.name}`,
            hint: '',
            searchOnly: true,
            run: (e) => c(e).setCodeBlock({ language: o.language! }).run(),
          },
    ),
    {
      id: 'divider',
      label: t('slash.divider'),
      keywords: 'rule hr line separator',
      hint: '---',
      run: (e) => c(e).setHorizontalRule().run(),
    },
    {
      id: 'table',
      label: t('slash.table'),
      keywords: 'grid rows columns',
      hint: '',
      run: (e) => c(e).insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run(),
    },
  ];
  return items;
}

/** The items a query shows: all but the search-only ones for none, else those whose words contain it. */
export function filterItems(items: MenuItem[], query: string): MenuItem[] {
  const q = query.trim().toLowerCase();
  if (!q) return items.filter((i) => !i.searchOnly);
  return items.filter((i) => `${i.label} ${i.keywords}`.toLowerCase().includes(q));
}
