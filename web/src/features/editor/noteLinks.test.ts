import { describe, expect, test } from 'vitest';
import { buildNoteLink, noteRelOfHref, resolveWikiTarget, wikiLinksToMarkdown } from './noteLinks';

const notes = ['work/Meeting Notes.md', 'Ideas list.md', 'a/b.md'];

describe('noteRelOfHref', () => {
  test.each([
    ['', null],
    ['https://example.com', null],
    ['mailto:a@b.c', null],
    ['#top', null],
    ['work/Meeting%20Notes.md#Agenda', 'work/Meeting Notes.md'],
    ['./x', 'x.md'],
    ['/y.MD', 'y.MD'],
    ['bad%zz', 'bad%zz.md'],
    ['q?x=1', 'q.md'],
    ['//host/x', null],
  ])('%s', (href, rel) => expect(noteRelOfHref(href)).toBe(rel));
});

describe('wiki links', () => {
  test('a path match wins, then a file name, else a new note', () => {
    expect(resolveWikiTarget('work/meeting notes', notes).path).toBe('work/Meeting Notes.md');
    expect(resolveWikiTarget('Meeting notes.md', notes).path).toBe('work/Meeting Notes.md');
    expect(resolveWikiTarget(' Nope ', notes)).toEqual({ path: 'Nope.md', title: 'Nope' });
  });

  test('note links encode each segment and the heading', () => {
    expect(buildNoteLink('work/Meeting Notes.md', 'Meeting Notes', 'Next steps')).toEqual({
      text: 'Meeting Notes › Next steps',
      href: 'work/Meeting%20Notes.md#Next%20steps',
    });
  });

  test.each([
    ['[[Meeting notes#Agenda|the agenda]]', '[the agenda](work/Meeting%20Notes.md#Agenda)'],
    ['[[a/b]] and [[Ideas]]', '[b](a/b.md) and [Ideas](Ideas.md)'],
    ['`[[kept]]` [[a/b]]', '`[[kept]]` [b](a/b.md)'],
    ['```sh\n[[ -f x ]]\n```\n[[a/b]]\n', '```sh\n[[ -f x ]]\n```\n[b](a/b.md)\n'],
  ])('%s', (text, out) => expect(wikiLinksToMarkdown(text, notes)).toBe(out));
});
