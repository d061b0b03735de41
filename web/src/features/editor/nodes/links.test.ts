// @vitest-environment happy-dom
// The link mark: what a link read from a note holds, how a changed link's
// target is written so that it reads back the same, and the links typing
// makes (wiki links on "]]", web addresses on a space).
import { describe, expect, test } from 'vitest';
import type { Editor } from '@tiptap/core';
import { noteRelOfHref } from '../markdown/noteLinks';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor, typeKeys } from '../testing';

const notes = ['work/Meeting Notes.md', 'Ideas list.md', 'a/b.md'];

/** Every linked run of text with the link's attributes. */
function links(editor: Editor) {
  const out: { text: string; href: string; decodedHref: string | null; wiki: string | null }[] = [];
  editor.state.doc.descendants((node) => {
    const link = node.marks.find((m) => m.type.name === 'link');
    if (node.isText && link) {
      const { href, decodedHref, wiki } = link.attrs as {
        href: string;
        decodedHref: string | null;
        wiki: string | null;
      };
      out.push({ text: node.text!, href, decodedHref, wiki });
    }
  });
  return out;
}

describe('links read from a note', () => {
  test.each([
    [
      'a wiki link resolves against the vault and keeps its target as written',
      '[[ideas list]]',
      [{ text: 'Ideas list', href: 'Ideas%20list.md', decodedHref: 'Ideas list.md', wiki: 'ideas list' }],
    ],
    [
      'a wiki alias is the text; the target is trimmed',
      '[[ a/b | B ]]',
      [{ text: 'B', href: 'a/b.md', decodedHref: 'a/b.md', wiki: 'a/b' }],
    ],
    [
      'a Markdown note link leads to the decoded path, without its heading',
      '[n](a%20b.md#H)',
      [{ text: 'n', href: 'a%20b.md#H', decodedHref: 'a b.md', wiki: null }],
    ],
    [
      'a web link leads to no note',
      '[w](https://e.com)',
      [{ text: 'w', href: 'https://e.com', decodedHref: null, wiki: null }],
    ],
    ['an embed is no link', 'x ![[pic.png]] y', []],
  ])('%s', (_, text, expected) => {
    expect(links(testEditor(`${text}\n`, { notes: () => notes }))).toEqual(expected);
  });
});

describe('a changed link', () => {
  // Written from the document (the link is new), then read back.
  test.each([
    ['plain.md', '[n](plain.md)'],
    ['a b.md', '[n](<a b.md>)'],
    ['x(1).md', '[n](<x(1).md>)'],
    ['a\\b.md', '[n](a\\b.md)'],
    // A backslash before punctuation would escape it.
    ['a\\(b', '[n](<a\\\\(b>)'],
    ['ends\\', '[n](ends\\\\)'],
    // Angle brackets cannot stand in a bracketed target: encoded, the same note.
    ['a b<c>.md', '[n](<a b%3Cc%3E.md>)'],
  ])('to %j is written %s and leads to the same note read back', (href, written) => {
    const editor = testEditor('');
    editor.commands.setContent({
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'n', marks: [{ type: 'link', attrs: { href } }] }] },
      ],
    });
    const text = noteText(editor);
    expect(text).toBe(written);
    const [back] = links(testEditor(text));
    expect(back.decodedHref).toBe(noteRelOfHref(href));
    if (!/[<>]/.test(href)) expect(back.href).toBe(href);
  });

  test('text typed right after a link is not part of it', () => {
    const editor = testEditor('see [the site](https://e.com)\n');
    editor.commands.setTextSelection(posAfter(editor, 'the site'));
    typeKeys(editor, ' now');
    expect(noteText(editor)).toBe('see [the site](https://e.com) now\n');
  });
});

describe('links typing makes', () => {
  test.each([
    ['[[Ideas list]]', '[Ideas list](Ideas%20list.md) '],
    ['[[a/b|see]]', '[see](a/b.md) '],
    ['[[Meeting notes#Agenda]]', '[Meeting Notes › Agenda](work/Meeting%20Notes.md#Agenda) '],
    // Nothing to name the link by, or not closed yet: text.
    ['[[ ]]', '[[ ]]'],
    ['[[Ideas', '[[Ideas'],
    // Web addresses link on the space after them; other schemes do not.
    ['www.e.com ', '[www.e.com](https://www.e.com) '],
    ['https://e.com/a ', '[https://e.com/a](https://e.com/a) '],
    ['javascript:alert(1) ', 'javascript:alert(1) '],
  ])('%j', (typed, saved) => {
    const editor = testEditor('', { notes: () => notes });
    editor.commands.focus('end');
    typeKeys(editor, typed);
    expect(noteText(editor)).toBe(saved);
  });
});
