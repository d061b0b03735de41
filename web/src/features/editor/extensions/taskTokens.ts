// Completion of the priority word after "!" and the due date after "@" while
// a task is typed: the rest shows faint after the caret, Tab takes it.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { isoDate } from '../markdown/dates';

export interface Completion {
  /** The replacement text ("!urgent", "@2026-12-15"). */
  text: string;
  /** What is shown after the caret. */
  ghost: string;
}

export interface TokenCompletion extends Completion {
  from: number;
  to: number;
}

const PRIORITIES = ['urgent', 'high', 'medium', 'low'];
const CHINESE_PRIORITIES: [string, string][] = [
  ['紧急', 'urgent'],
  ['高', 'high'],
  ['中', 'medium'],
  ['低', 'low'],
];

export function completePriority(word: string): Completion | null {
  if (!word) return null;
  const lower = word.toLowerCase();
  const english = PRIORITIES.find((p) => p.startsWith(lower));
  if (english) return english === lower ? null : { text: `!${english}`, ghost: english.slice(lower.length) };
  const chinese = CHINESE_PRIORITIES.find(([key]) => key.startsWith(word));
  if (!chinese) return null;
  return { text: `!${chinese[1]}`, ghost: `${chinese[0].slice(word.length)} → !${chinese[1]}` };
}

const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];
const CHINESE_WEEKDAYS = ['日', '一', '二', '三', '四', '五', '六'];

type Day = (today: Date) => Date;

const plus = (today: Date, days: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() + days);
// The next date after today with that weekday, one to seven days ahead.
const coming =
  (weekday: number): Day =>
  (today) =>
    plus(today, (weekday - today.getDay() + 7) % 7 || 7);
// That weekday in the week that begins on the first Monday after today.
const nextWeek =
  (weekday: number): Day =>
  (today) =>
    plus(today, ((1 - today.getDay() + 7) % 7 || 7) + ((weekday + 6) % 7));

const PHRASES: [string, Day][] = (() => {
  const list: [string, Day][] = [
    ['today', (d) => plus(d, 0)],
    ['tomorrow', (d) => plus(d, 1)],
    ['今天', (d) => plus(d, 0)],
    ['明天', (d) => plus(d, 1)],
    ['后天', (d) => plus(d, 2)],
    ['大后天', (d) => plus(d, 3)],
    ['next week', nextWeek(1)],
    ['下周', nextWeek(1)],
  ];
  WEEKDAYS.forEach((name, wd) => list.push([name, coming(wd)], [`next ${name}`, nextWeek(wd)]));
  CHINESE_WEEKDAYS.forEach((ch, wd) => {
    for (const prefix of ['周', '星期']) list.push([`${prefix}${ch}`, coming(wd)], [`下${prefix}${ch}`, nextWeek(wd)]);
  });
  list.push(['周天', coming(0)], ['星期天', coming(0)], ['下周天', nextWeek(0)]);
  return list;
})();

export function completeDue(word: string, today: Date = new Date()): Completion | null {
  if (!word || /^\d{4}-\d{2}-\d{2}$/.test(word)) return null;
  const lower = word.toLowerCase();
  const done = (date: Date, rest = '') => {
    const iso = isoDate(date);
    return { text: `@${iso}`, ghost: `${rest} → ${iso}` };
  };
  const offset = /^\+?(\d{1,3})(d|天|w|周)?$/.exec(lower);
  if (offset) {
    // A bare number is no date.
    if (!lower.startsWith('+') && !offset[2]) return null;
    const weeks = offset[2] === 'w' || offset[2] === '周';
    return done(plus(today, Number(offset[1]) * (weeks ? 7 : 1)));
  }
  const md = /^(\d{1,2})[-/](\d{1,2})$/.exec(lower);
  if (md) {
    const month = Number(md[1]) - 1;
    const day = Number(md[2]);
    const on = (year: number) => {
      const d = new Date(year, month, day);
      return d.getMonth() === month && d.getDate() === day ? d : null;
    };
    const start = plus(today, 0);
    let date = on(today.getFullYear());
    if (!date) return null;
    if (date < start) date = on(today.getFullYear() + 1);
    return date ? done(date) : null;
  }
  if (/^[a-z]$/.test(lower)) return null;
  const phrase = PHRASES.find(([p]) => p.startsWith(lower));
  return phrase ? done(phrase[1](today), phrase[0].slice(lower.length)) : null;
}

const TOKEN = /(?:^|\s)([!@])((?:next )?[^\s!@]*)$/i;

/** The completion for the caret in `state`, when its block is a task's own text. */
export function tokenCompletion(state: EditorState, today: Date = new Date()): TokenCompletion | null {
  const { selection } = state;
  if (!selection.empty) return null;
  const $pos = selection.$from;
  if (!$pos.parent.isTextblock || $pos.depth < 1 || $pos.node($pos.depth - 1).type.name !== 'taskItem') return null;
  const after = $pos.parent.textBetween($pos.parentOffset, $pos.parent.content.size, undefined, '\ufffc');
  if (after && !/^\s/.test(after)) return null;
  const before = $pos.parent.textBetween(0, $pos.parentOffset, undefined, '\ufffc');
  const m = TOKEN.exec(before);
  if (!m) return null;
  const found = m[1] === '!' ? completePriority(m[2]) : completeDue(m[2], today);
  if (!found) return null;
  return { ...found, from: $pos.pos - m[2].length - 1, to: $pos.pos };
}

export const taskTokensKey = new PluginKey<TokenCompletion | null>('taskTokens');

export const TaskTokens = Extension.create({
  name: 'taskTokens',
  priority: 1100,

  addKeyboardShortcuts() {
    return {
      Tab: ({ editor }) => {
        const c = taskTokensKey.getState(editor.state);
        // Tab without a completion goes on to the list keys.
        if (!c || editor.view.composing) return false;
        editor.view.dispatch(editor.state.tr.insertText(c.text, c.from, c.to).scrollIntoView());
        return true;
      },
    };
  },

  addProseMirrorPlugins() {
    // The ghost stays away while an input method composes.
    let composing = () => false;
    return [
      new Plugin<TokenCompletion | null>({
        key: taskTokensKey,
        view(view) {
          composing = () => view.composing;
          return {};
        },
        state: {
          init: (_c, state) => tokenCompletion(state),
          apply: (tr, value, _old, state) => (tr.docChanged || tr.selectionSet ? tokenCompletion(state) : value),
        },
        props: {
          decorations(state) {
            const c = taskTokensKey.getState(state);
            if (!c || composing()) return null;
            return DecorationSet.create(state.doc, [
              Decoration.widget(
                c.to,
                () => {
                  const ghost = document.createElement('span');
                  ghost.className = 'task-token-ghost';
                  ghost.setAttribute('aria-hidden', 'true');
                  ghost.contentEditable = 'false';
                  ghost.textContent = c.ghost;
                  return ghost;
                },
                { side: 1, key: `${c.text}|${c.ghost}`, ignoreSelection: true },
              ),
            ]);
          },
        },
      }),
    ];
  },
});
