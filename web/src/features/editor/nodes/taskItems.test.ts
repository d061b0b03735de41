// @vitest-environment happy-dom
// Task states and their stamps: box clicks, the status commands and the
// input rules that make tasks, checked on the Markdown they save.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { noteText } from '../markdown/noteText';
import { applyTaskStatus } from './taskItems';
import { nodeWith, posAfter, testEditor, typeKeys } from '../testing';

const NOW = new Date(2026, 11, 16, 9, 5);
const STAMP = '2026-12-16T09:05';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

// Clicks the box of the task holding `text`, as the browser reports it.
function clickBox(editor: ReturnType<typeof testEditor>, text: string) {
  const { pos } = nodeWith(editor, 'taskItem', text);
  const li = editor.view.nodeDOM(pos) as HTMLElement;
  const box = li.querySelector('input[type="checkbox"]') as HTMLInputElement;
  box.checked = !box.checked;
  box.dispatchEvent(new Event('change'));
}

describe('a box click', () => {
  test.each([
    ['todo', '- [ ] ship it\n', `- [x] ship it ✓${STAMP}\n`],
    ['done, loses its stamp', '- [x] ship it ✓2026-03-01T09:15\n', '- [ ] ship it\n'],
    ['done with a date-only stamp in the middle', '- [x] a ✓2026-03-01 b\n', '- [ ] a b\n'],
    [
      'canceled: the ✗ goes, ◷ stays',
      '- [-] drop ✗2026-01-01T10:00 ◷2026-01-02\n',
      `- [x] drop ◷2026-01-02 ✓${STAMP}\n`,
    ],
    [
      'doing, other tokens stay',
      '- [/] w ✓by:ana +x !high @2026-12-20 #t\n',
      `- [x] w ✓by:ana +x !high @2026-12-20 #t ✓${STAMP}\n`,
    ],
    ['empty task: no space before the stamp', '- [ ] \n', `- [x] ✓${STAMP}\n`],
  ])('on a %s task', (_what, text, saved) => {
    const editor = testEditor(`Intro\n\n${text}`);
    clickBox(editor, text.slice(6, 8).trim());
    expect(noteText(editor)).toBe(`Intro\n\n${saved}`);
    const item = nodeWith(editor, 'taskItem', '').node;
    expect(item.attrs.status).toBeNull();
  });

  test('twice gives back the line as it was, the other lines untouched', () => {
    const text = '* [ ] a\n* [ ] b  ◷2026-01-02\n* [/] c\n';
    const editor = testEditor(text);
    clickBox(editor, 'b');
    // An edited line keeps its own bullet, as every edit keeps the untouched words.
    expect(noteText(editor)).toBe(`* [ ] a\n* [x] b  ◷2026-01-02 ✓${STAMP}\n* [/] c\n`);
    clickBox(editor, 'b');
    expect(noteText(editor)).toBe(text);
  });

  test('leaves the selection where it was', () => {
    const editor = testEditor('Intro\n\n- [ ] a\n');
    const caret = posAfter(editor, 'Int');
    editor.commands.setTextSelection(caret);
    clickBox(editor, 'a');
    expect(editor.state.selection.from).toBe(caret);
  });

  test('in a read-only editor changes neither the box nor the note', () => {
    const editor = testEditor('- [ ] a\n');
    editor.setEditable(false);
    clickBox(editor, 'a');
    expect(noteText(editor)).toBe('- [ ] a\n');
    const li = editor.view.nodeDOM(nodeWith(editor, 'taskItem', 'a').pos) as HTMLElement;
    expect((li.querySelector('input') as HTMLInputElement).checked).toBe(false);
  });

  test('the box is labelled by the task text, or "Task item" when empty', () => {
    const editor = testEditor('- [/] write it\n  - [ ] sub\n- [ ] \n');
    const labels = [...editor.view.dom.querySelectorAll('li[data-type="taskItem"]')].map((li) => [
      li.querySelector('input')!.getAttribute('aria-label'),
      li.getAttribute('data-status'),
    ]);
    expect(labels).toEqual([
      ['write it', 'doing'],
      ['sub', null],
      ['Task item', null],
    ]);
  });
});

describe('states set by the menu and by typing', () => {
  test.each([
    ['doing', '- [x] a ✓2026-03-01T09:15\n', '- [/] a\n'],
    ['canceled', '- [x] a ✓2026-03-01T09:15\n', `- [-] a ✗${STAMP}\n`],
    ['canceled', '- [ ] a\n', `- [-] a ✗${STAMP}\n`],
  ] as const)('%s on %j', (status, text, saved) => {
    const editor = testEditor(text);
    editor.commands.setTextSelection(posAfter(editor, 'a'));
    expect(editor.commands.setTaskStatus(status)).toBe(true);
    expect(noteText(editor)).toBe(saved);
    // The caret stays before the stamp.
    expect(editor.state.selection.from).toBe(posAfter(editor, 'a'));
  });

  test('the menu item makes a task of a plain paragraph', () => {
    const editor = testEditor('plan\n');
    editor.commands.setTextSelection(posAfter(editor, 'plan'));
    applyTaskStatus(editor, 'doing');
    expect(noteText(editor)).toBe('- [/] plan\n');
    expect(editor.commands.setTaskStatus('doing')).toBe(true);
    const outside = testEditor('x\n');
    expect(outside.commands.setTaskStatus('doing')).toBe(false);
  });

  test.each([
    ['"* [/] a" is a doing task, written with "-"', '* [/] a', '- [/] a'],
    ['"[-] " at the start of a line cancels, the stamp after the text', '[-] gone', `- [-] gone ✗${STAMP}`],
    ['"[x] " is a done task', '[x] b', '- [x] b'],
    ['"- " stays a bullet list', '- a', '- a'],
    ['"+ " stays a bullet list', '+ a', '- a'],
  ])('%s', (_what, typed, saved) => {
    const editor = testEditor('');
    typeKeys(editor, typed);
    expect(noteText(editor)).toBe(saved);
  });

  test.each([
    ['- a\n', 'listItem', 0],
    ['1. a\n', 'listItem', 0],
    ['- [ ] a\n', 'taskItem', 1],
  ])('"* " in a new item of %j makes no task list', (text, item, lists) => {
    const editor = testEditor(text);
    editor.commands.setTextSelection(posAfter(editor, 'a'));
    editor.commands.splitListItem(item);
    typeKeys(editor, '* b');
    let taskLists = 0;
    editor.state.doc.descendants((n) => {
      if (n.type.name === 'taskList') taskLists++;
    });
    expect(taskLists).toBe(lists);
  });

  test('"[-] " in a code block stays text', () => {
    const editor = testEditor('```\nx\n```\n');
    editor.commands.setTextSelection(posAfter(editor, 'x') - 1);
    typeKeys(editor, '[-] ');
    expect(noteText(editor)).toBe('```\n[-] x\n```\n');
  });
});

describe('the stamps', () => {
  test('are drawn faint in task text only', () => {
    const editor = testEditor('- [x] a ✓2026-03-01T09:15 ◷2026-01-02\n\nplain ✓2026-03-01\n');
    const stamps = () => [...editor.view.dom.querySelectorAll('.task-stamp')].map((e) => e.textContent);
    expect(stamps()).toEqual(['✓2026-03-01T09:15', '◷2026-01-02']);
    clickBox(editor, 'a');
    expect(stamps()).toEqual(['◷2026-01-02']);
    clickBox(editor, 'a');
    expect(stamps()).toEqual(['◷2026-01-02', `✓${STAMP}`]);
  });
});
