// @vitest-environment happy-dom
// Open a note, type one word at the end of its first paragraph, save: the
// file differs from the one opened on the typed line only. Over notes
// that trip the writer and over every example of the CommonMark
// specification (where a line cannot keep its bytes and stay what it was,
// the saved file must at least render as the opened one did, apart from
// the typed word).
import { createRequire } from 'node:module';
import MarkdownIt from 'markdown-it';
import { describe, expect, test } from 'vitest';
import type { Editor } from '@tiptap/core';
import { loadMarkdownBody, serializedBody } from './keptSource';
import { loadNoteText, noteText } from './noteText';
import { changedLines, testEditor } from '../testing';

const WORD = ' zqx';
const notes = () => ['a.md', 'lucide-settings.svg.md'];

// One editor for all: loading a note is what opening one does.
let shared: Editor | null = null;

/** The file after typing WORD at the end of the first paragraph, or null without one. */
function typeWord(text: string): { opened: string; saved: string | null } {
  shared ??= testEditor('', { notes });
  const editor = shared;
  loadNoteText(editor, text);
  const opened = noteText(editor);
  let end = -1;
  editor.state.doc.descendants((node, pos) => {
    if (end < 0 && node.type.name === 'paragraph' && node.childCount) end = pos + node.nodeSize - 1;
    return end < 0;
  });
  let saved: string | null = null;
  if (end >= 0) {
    editor.chain().setTextSelection(end).insertContent(WORD).run();
    saved = noteText(editor);
  }
  return { opened, saved };
}

/** Only one line changed, and it has the typed word. */
function onlyTypedLine(before: string, after: string): boolean {
  const { removed, added } = changedLines(before, after);
  return removed.length <= 1 && added.length === 1 && added[0].includes(WORD.trim());
}

// Each: the note, then the file after typing the word.
const traps: [string, string, string][] = [
  ['a plain line break next to an autolink in emphasis', 'a\n_<http://x.org/>_\n', 'a\n_<http://x.org/> zqx_\n'],
  ['a character reference for a line break', 'foo&#10;bar\n', 'foo&#10;bar zqx\n'],
  ['an empty item that continues the one before', '1. foo\n2.\n3. bar\n', '1. foo\n2\\. zqx\n3. bar\n'],
  ['a lazy quote line that looks like an underline', '> foo\nbar\n===\n', '> foo\nbar\n=== zqx\n'],
  ['a quote with empty lines', '>\n> foo\n> \n', '>\n> foo zqx\n> \n'],
  ['a list mark in emphasis', ' *-*\n', ' *- zqx*\n'],
  ['a heading mark in emphasis', '*#*\n', '*# zqx*\n'],
  ['a list mark in strong emphasis', '**-**\n', '**- zqx**\n'],
  ['a number in emphasis', '*1.*\n', '*1. zqx*\n'],
  ['empty brackets beside a definition of nothing', '[]\n\n[]: /uri\n', '[] zqx\n\n[]: /uri\n'],
  ['a star before an image tag', '*<img src="foo" title="*"/>\n', '\\* zqx<img src="foo" title="*"/>\n'],
  [
    'two definitions of one name',
    '[foo]: /url1\n\n[foo]: /url2\n\n[bar][foo]\n',
    '[foo]: /url1\n\n[foo]: /url2\n\n[bar][foo] zqx\n',
  ],
  [
    'an escaped bracket in a reference link',
    '[link \\[bar][ref]\n\n[ref]: /uri\n',
    '[link \\[bar][ref] zqx\n\n[ref]: /uri\n',
  ],
  ['a code span padded with two spaces', '`  `` `\n', '` `` zqx`\n'],
  ['a code span padded with no-break spaces', '`\u00a0a\u00a0`\n', '`\u00a0a\u00a0 zqx`\n'],
  ['an image embed with a heading', 'x ![[lucide-settings.svg#icon]] y\n', 'x ![[lucide-settings.svg#icon]] y zqx\n'],
  ['an image embed', '![[foo]]\n', '![[foo]] zqx\n'],
  ['a numeric character reference', '&#35; x\n', '&#35; x zqx\n'],
  ['an underlined heading before the paragraph', 'Head\n---\n\npara\n', 'Head\n---\n\npara zqx\n'],
  ['underscore emphasis', '_x_ y\n', '_x_ y zqx\n'],
  ['an autolink', '<http://a.b> y\n', '<http://a.b> y zqx\n'],
  ['a link in emphasis', '*[a](b)* y\n', '*[a](b)* y zqx\n'],
  ['emphasis in a link', '[*a*](b) y\n', '[*a*](b) y zqx\n'],
  ['indented code after the paragraph', 'p\n\n    code\n', 'p zqx\n\n    code\n'],
];

describe('typing one word changes only its line', () => {
  test.each(traps)('%s', (_name, text, want) => {
    const { opened, saved } = typeWord(text);
    expect(opened).toBe(text);
    expect(saved).toBe(want);
    expect(onlyTypedLine(text, saved!)).toBe(true);
  });
});

// The examples of the CommonMark specification (0.31.2), tabs shown as "→" there.
const require = createRequire(import.meta.url);
const examples = (
  require('commonmark-spec') as { tests: { markdown: string; section: string; number: number }[] }
).tests.map((t) => ({ ...t, markdown: t.markdown.replace(/→/g, '\t') }));
const commonmark = new MarkdownIt('commonmark');
const render = (text: string) => commonmark.render(text);

// Examples whose saved file neither keeps the other lines nor renders the
// same: by number, with the reason.
const known: Record<number, string> = {};

describe('the CommonMark examples', () => {
  test('open unchanged; one typed word changes its line, or at least not the rendering', () => {
    let opened = 0;
    let edited = 0;
    let clean = 0;
    let sameHtml = 0;
    const failing: { number: number; section: string }[] = [];
    for (const ex of examples) {
      const { opened: text, saved } = typeWord(ex.markdown);
      expect(text, `example ${ex.number}`).toBe(ex.markdown);
      opened++;
      if (saved === null) continue;
      edited++;
      if (onlyTypedLine(ex.markdown, saved)) clean++;
      else if (
        render(saved).replace(WORD, '') === render(ex.markdown) ||
        render(saved).replace(WORD.trim(), '') === render(ex.markdown)
      )
        sameHtml++;
      else failing.push({ number: ex.number, section: ex.section });
    }
    const bySection = new Map<string, number[]>();
    for (const f of failing) bySection.set(f.section, [...(bySection.get(f.section) ?? []), f.number]);
    console.log(
      `CommonMark examples: ${examples.length} tried, ${opened} identical after open, ${edited} with a paragraph to type in: ` +
        `${clean} byte-clean, ${sameHtml} same HTML, ${failing.length} failing` +
        [...bySection].map(([s, n]) => `\n  ${s}: ${n.join(', ')}`).join(''),
    );
    expect(failing.map((f) => f.number)).toEqual(Object.keys(known).map(Number));
  }, 120_000);
});

// When an edit cannot be carried into the source, the block is written as
// the serialiser writes it: that text must read back as what the editor
// shows. Each: the note; the serialiser's text of the note with the word
// typed reads back as the same document.
const shows = (editor: Editor) =>
  JSON.stringify(editor.state.doc.toJSON(), (key, value) => (key === 'wiki' ? undefined : value)).replace(
    /,?\{"type":"paragraph"\}/g,
    '',
  );

// Examples the serialiser cannot write back as read, by number, with the reason.
const unwritable: Record<number, string> = {
  76: 'a heading ending in escaped "#" loses the escape',
  79: 'empty headings are not written',
  81: 'a heading with a line break is written on one line',
  82: 'a heading with a line break is written on one line',
  95: 'a heading with a line break is written on one line',
  146: 'a tilde fence whose info has backquotes becomes a backquote fence',
  187: 'an unclosed <a> tag is not in the document',
  263: 'code in an item with a wide marker is indented anew',
  276: 'a paragraph indented under a list joins the list',
  301: 'two lists side by side are written as one',
  317: 'a definition inside an item',
  324: 'a fence opening an item',
  587: 'a paragraph starting with a line break',
  606: 'text that reads as a mail address once its escape is gone',
};

describe("the serialiser's own text", () => {
  test('reads back as the document, one word typed', () => {
    const editor = testEditor('', { notes });
    const again = testEditor('', { notes });
    const wrong: number[] = [];
    const cases = [...traps.map(([, text], i) => ({ markdown: text, number: -(i + 1) })), ...examples];
    for (const ex of cases) {
      loadMarkdownBody(editor, ex.markdown);
      let end = -1;
      editor.state.doc.descendants((node, pos) => {
        if (end < 0 && node.type.name === 'paragraph' && node.childCount) end = pos + node.nodeSize - 1;
        return end < 0;
      });
      if (end >= 0) editor.chain().setTextSelection(end).insertContent(WORD).run();
      loadMarkdownBody(again, serializedBody(editor));
      if (shows(again) !== shows(editor)) wrong.push(ex.number);
    }
    console.log(
      `the serialiser's text of ${cases.length} notes: ${cases.length - wrong.length} read back as written, ${wrong.length} not`,
    );
    expect(wrong).toEqual(Object.keys(unwritable).map(Number));
  }, 120_000);
});
