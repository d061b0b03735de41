// @vitest-environment happy-dom
// Triggers, filtering and the date items of the "/" and "@" menus.
import { expect, test } from 'vitest';
import { noteText } from '../markdown/noteText';
import { blockItems, dateItems, filterItems, findTrigger } from './slashMenu';
import { posAfter, testEditor } from '../testing';

test.each([
  ['/', { kind: 'block', query: '' }],
  ['a /heading 2', { kind: 'block', query: 'heading 2' }],
  ['a/b', null],
  ['@tom', { kind: 'date', query: 'tom' }],
  ['x @to m', null],
  ['mail@tom', null],
])('%s', (text, expected) => {
  const editor = testEditor(`${text}\n`);
  editor.commands.setTextSelection(posAfter(editor, text));
  const found = findTrigger(editor.state);
  expect(found && { kind: found.kind, query: found.query }).toEqual(expected);
  if (found)
    expect(editor.state.doc.textBetween(found.from, found.to)).toBe(
      text.slice(text.lastIndexOf(found.kind === 'block' ? '/' : '@')),
    );
});

test.each([
  ['call @tom', null],
  ['call @', { kind: 'date', query: '' }],
  ['call @qqq', { kind: 'date', query: 'qqq' }],
])('in a task, %s opens %j: a word the due completion answers is left to it', (text, expected) => {
  const editor = testEditor(`- [ ] ${text}\n`);
  editor.commands.setTextSelection(posAfter(editor, text));
  const found = findTrigger(editor.state);
  expect(found && { kind: found.kind, query: found.query }).toEqual(expected);
});

test('an empty query lists the blocks but not each language; "py" finds the Python block first', () => {
  const items = blockItems({ linkToNote: () => {} });
  const all = [
    'note-link',
    'text',
    'h1',
    'h2',
    'h3',
    'bullet',
    'numbered',
    'task',
    'task-doing',
    'task-canceled',
    'quote',
    'callout',
    'footnote',
    'code',
    'divider',
    'table',
  ];
  expect(filterItems(items, '').map((i) => i.id)).toEqual(all);
  // A note outside the vault links to no notes.
  expect(filterItems(blockItems(), '').map((i) => i.id)).toEqual(all.slice(1));
  expect(filterItems(items, 'wip').map((i) => i.id)).toEqual(['task-doing']);
  expect(filterItems(items, 'py')[0].id).toBe('code-python');
  expect(filterItems(items, ' Heading 2 ').map((i) => i.id)).toEqual(['h2']);
});

test('a date item writes a link to the journal note and a space; Chinese words find it', () => {
  const items = dateItems(new Date(2026, 11, 31, 23, 30));
  expect(items.map((i) => i.hint)).toEqual(['2026-12-31', '2027-01-01', '2026-12-30']);
  expect(filterItems(items, '明天').map((i) => i.id)).toEqual(['tomorrow']);
  const editor = testEditor('Due \n');
  editor.commands.setTextSelection(posAfter(editor, 'Due '));
  items[1].run(editor);
  editor.commands.insertContent('ok');
  expect(noteText(editor)).toBe('Due [2027-01-01](journal/2027-01-01.md) ok\n');
});

test('the doing and canceled items make a task of the line, the footnote item numbers it', () => {
  const editor = testEditor('plan\n\nmore[^1]\n');
  const item = (id: string) => blockItems().find((i) => i.id === id)!;
  editor.commands.setTextSelection(posAfter(editor, 'plan'));
  item('task-canceled').run(editor);
  expect(noteText(editor)).toMatch(/^- \[-\] plan ✗\d{4}-\d{2}-\d{2}T\d{2}:\d{2}\n\nmore\[\^1\]\n$/);
  editor.commands.setTextSelection(posAfter(editor, 'plan'));
  item('task-doing').run(editor);
  expect(noteText(editor)).toBe('- [/] plan\n\nmore[^1]\n');
  editor.commands.setTextSelection(posAfter(editor, 'more'));
  item('footnote').run(editor);
  expect(noteText(editor)).toBe('- [/] plan\n\nmore[^2][^1]\n\n[^2]: \n');
});
