import { describe, expect, test } from 'vitest';
import {
  buildNoteLink,
  encodePath,
  headingOfHref,
  noteRelOfHref,
  percentDecode,
  resolveWikiTarget,
  wikiLinksToMarkdown,
} from './noteLinks';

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
    ['././a', 'a.md'],
    ['.//a', 'a.md'],
  ])('%s', (href, rel) => expect(noteRelOfHref(href)).toBe(rel));
});

// Each escape decoded once, as the back end's backlinks read a target.
describe('escaped note names', () => {
  test.each([
    [
      'Getting%20started/Links%2C%20backlinks%20and%20the%20graph.md',
      'Getting started/Links, backlinks and the graph.md',
    ],
    ['Q%26A%3A%20open%20questions', 'Q&A: open questions.md'],
    ['Plan%2Fdraft', 'Plan/draft.md'],
    ['Issue%20%2342', 'Issue #42.md'],
    ['What%3F', 'What?.md'],
    ['100%25%20done', '100% done.md'],
    ['%252F', '%2F.md'],
    ['a%2Bb%3Dc%40d', 'a+b=c@d.md'],
    ['%e4%b8%ad%E6%96%87', '中文.md'],
    ['caf%C3%A9', 'café.md'],
    ['bad%zz', 'bad%zz.md'],
    ['end%4', 'end%4.md'],
    ['%+A', '\n.md'],
    ['half%C3', 'half\uFFFD.md'],
    ['Links, backlinks.md', 'Links, backlinks.md'],
  ])('%s', (href, rel) => expect(noteRelOfHref(href)).toBe(rel));

  test('a name encoded for a link reads back as itself', () => {
    for (const name of [
      'Links, backlinks and the graph.md',
      'a;b=c&d$e+f@g.md',
      "it's (mine) [1].md",
      '50% off #1?.md',
    ])
      expect(noteRelOfHref(encodePath(name))).toBe(name);
  });

  test.each([
    ['x.md#Agenda%201', 'Agenda 1'],
    ['x.md#Q%26A%2C%20notes', 'Q&A, notes'],
    ['x.md#100%', '100%'],
    ['x.md', null],
  ])('heading of %s', (href, heading) => expect(headingOfHref(href)).toBe(heading));

  test('text without escapes is returned as it is', () => expect(percentDecode('a b')).toBe('a b'));

  // ASCII escapes take a shorter way than the rest; both read bytes alike.
  test.each([
    ['Other%20note.md', 'Other note.md'],
    ['%7e%7E', '~~'],
    ['%+A', '\n'],
    ['%zz%2', '%zz%2'],
    ['%E2%9C%85 done.md', '\u2705 done.md'],
    ['caf\u00e9%20bar', 'caf\u00e9 bar'],
    ['%C3.md', '\uFFFD.md'],
    ['%41%C3%A9', 'A\u00e9'],
  ])('percent-decodes %s', (text, decoded) => expect(percentDecode(text)).toBe(decoded));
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
