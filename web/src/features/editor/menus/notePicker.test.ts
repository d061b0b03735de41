// @vitest-environment happy-dom
// The note-link picker's lists, the headings it reads and the link it writes.
import { describe, expect, test } from 'vitest';
import { noteText } from '../markdown/noteText';
import { cleanHeading, insertNoteLink, noteHeadings, pickerCandidates, pickerRow } from './notePicker';
import { posAfter, testEditor } from '../testing';

const NOTES = [
  'Inbox.md',
  'work/Meeting Notes.md',
  'work/Plan.md',
  'a/b/Deep.md',
  ...Array.from({ length: 10 }, (_, i) => `n/Note ${i}.md`),
];

describe('candidates', () => {
  test('without a query: recent notes that still exist first, never the current note, eight at most', () => {
    const list = pickerCandidates(NOTES, ['gone.md', 'work/Plan.md', 'Inbox.md'], 'Inbox.md', '');
    expect(list).toEqual([
      'work/Plan.md',
      'work/Meeting Notes.md',
      'a/b/Deep.md',
      'n/Note 0.md',
      'n/Note 1.md',
      'n/Note 2.md',
      'n/Note 3.md',
      'n/Note 4.md',
    ]);
  });

  test('a query matches anywhere in the path, any case, in tree order', () => {
    expect(pickerCandidates(NOTES, ['work/Plan.md'], null, ' WORK/ ')).toEqual([
      'work/Meeting Notes.md',
      'work/Plan.md',
    ]);
    expect(pickerCandidates(NOTES, [], null, 'zzz')).toEqual([]);
  });

  test('a row shows the name and the folder path', () => {
    expect(pickerRow('a/b/Deep.md')).toEqual({ name: 'Deep', folder: 'a / b' });
    expect(pickerRow('Inbox.md')).toEqual({ name: 'Inbox', folder: '' });
  });
});

describe('headings', () => {
  test('levels one to three outside fenced code', () => {
    const text =
      '# One\nText\n## Two ##\n```sh\n# not a heading\n```\n~~~\n## nor this\n~~~\n### Three\n#### Four\n#\n#NoSpace\n';
    expect(noteHeadings(text)).toEqual(['One', 'Two', 'Three']);
    expect(noteHeadings('```\n# inside\n```\n')).toEqual([]);
  });

  test.each([
    ['**Bold** and *it* ~~gone~~', 'Bold and it gone'],
    ['[link](x.md) and [[Wiki|alias]] and [[Plain]]', 'link and alias and Plain'],
    ['![img](a.png) `code`', 'code'],
    ['__under__ snake_case _em_', 'under snake_case em'],
    ['  spaced    out  ', 'spaced out'],
  ])('%j is %j', (raw, clean) => expect(cleanHeading(raw)).toBe(clean));
});

test('the link replaces the trigger, with the heading, and a space after it', () => {
  const editor = testEditor('See /meet\n');
  const to = posAfter(editor, '/meet');
  insertNoteLink(editor, { from: to - 5, to }, 'work/Meeting Notes.md', 'Agenda');
  editor.commands.insertContent('now');
  expect(noteText(editor)).toBe('See [Meeting Notes › Agenda](work/Meeting%20Notes.md#Agenda) now\n');
});
