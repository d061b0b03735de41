// @vitest-environment happy-dom
// A long note opens in pieces: read piece by piece it is the same blocks as
// read whole, and until the last piece is in, saving writes what is not
// shown yet byte for byte, the pieces are no edit and no undo step.
import { describe, expect, test, vi } from 'vitest';
import { Editor } from '@tiptap/core';
import { buildEditorExtensions } from '../editorExtensions';
import { finishOpening, isOpening, loadingPieces, MarkdownReader, type KeptSource } from './keptSource';
import { loadNoteText, noteText, swapNoteText } from './noteText';
import { posAfter, testEditor } from '../testing';

// One section of many kinds of blocks, some with blank lines inside that a
// cut must not fall on.
const section = (i: number) =>
  [
    `## Section ${i}`,
    '',
    `Some text ${i} with *emphasis*, a [[Note ${i}]] link, a footnote[^${i}] and <kbd>inline</kbd> HTML.`,
    'Second line of it.',
    '',
    `Setext ${i}`,
    '======',
    '',
    '- loose item',
    '',
    '  still the item',
    '',
    'After the list.',
    '',
    '1. one',
    '2. two',
    '',
    '- [ ] task',
    '- [x] done',
    '',
    '> [!note] A callout',
    '> quoted',
    '',
    '| a | b |',
    '|---|---|',
    `| ${i} | x |`,
    '',
    '```js',
    'const a = 1;',
    '',
    'Looks like text inside code',
    '',
    '# not a heading',
    '```',
    '',
    '~~~~',
    '```',
    '',
    'Still code',
    '~~~~',
    '',
    '    indented code',
    '',
    '    more of it',
    '',
    `Last paragraph ${i}.`,
    '',
    '',
    '',
  ].join('\n');

const body = (sections: number, tail = '') => Array.from({ length: sections }, (_, i) => section(i)).join('') + tail;

function reader() {
  const editor = testEditor();
  return new MarkdownReader(editor, { notes: () => [], quietDefinitions: false });
}

// Every block's source, separator and nodes, and the text before the first.
const shape = (k: KeptSource) => ({
  lead: k.lead,
  blocks: k.blocks.map((b) => ({ src: b.src, sep: b.sep, nodes: b.nodes.map((n) => n.toJSON()) })),
});

function readInPieces(r: MarkdownReader, pieces: string[]) {
  const kept = pieces.map((p) => r.read(p, ''));
  return { lead: kept[0].lead, blocks: kept.flatMap((k) => shape(k).blocks) };
}

describe('cutting a body into pieces', () => {
  test.each([
    ['every kind of block', body(12), 8],
    ['an HTML block stops the cutting', body(6, '<div>\n\nText\n\n</div>\n\n') + body(6), 3],
    ['a math block stops the cutting', body(6, '$$\nx\n\ny\n$$\n\n') + body(6), 3],
    ['a fence that never closes', body(6, '````\nopen\n\nText\n') + body(6), 3],
  ])('%s: the pieces read as the whole does', (_, text, atLeast) => {
    const pieces = loadingPieces(text, 300, 200, 0);
    expect(pieces.join('')).toBe(text);
    expect(pieces.length).toBeGreaterThanOrEqual(atLeast);
    // Cut after the odd construct only when it closes: none past it.
    if (atLeast === 3) expect(pieces.at(-1)!.length).toBeGreaterThan(text.length / 2);
    const r = reader();
    expect(readInPieces(r, pieces)).toEqual(shape(r.read(text)));
  });

  test.each([
    ['link definitions', body(8, '[ref]: http://x\n'), 0],
    ['CRLF line breaks', body(8).replace(/\n/g, '\r\n'), 0],
    ['a short body', body(1), 64_000],
  ])('%s: not cut', (_, text, long) => {
    expect(loadingPieces(text, 300, 200, long)).toEqual([text]);
  });

  test('a body of megabytes is cut as a short one is', () => {
    const text = 'A paragraph of a long log, with a few more words in it.\n\n'.repeat(100_000);
    const pieces = loadingPieces(text);
    expect(pieces.join('')).toBe(text);
    expect(pieces.length).toBeGreaterThan(400);
  });
});

// Short paragraphs under headings, past the size that opens in pieces.
const long = (() => {
  const out = ['---', 'title: long', '---', '# A long note', ''];
  for (let i = 0; i < 3000; i++)
    out.push(i % 40 ? `Paragraph ${i} of a long note, with some words.` : `## Part ${i}`, '');
  out.push('The end.', '');
  return out.join('\n');
})();

function opening(text = long) {
  const editor = testEditor();
  loadNoteText(editor, text, true);
  return editor;
}

const shownWhole = (text: string) => testEditor(text).state.doc.toJSON();

describe('a long note opening in pieces', () => {
  // Long headings over short paragraphs and the other way round: some pieces end in a heading.
  const headed = Array.from({ length: 1200 }, (_, i) =>
    i % 2 ? `## ${`Part ${i} `.repeat(80)}\n\nShort ${i}.\n\n` : `## Part ${i}\n\n${`Words ${i} `.repeat(80)}\n\n`,
  ).join('');
  test.each([
    ['short paragraphs under headings', long],
    ['headings and paragraphs long and short', headed],
  ])('%s: shows its start at once and the rest after, as read whole', async (_, text) => {
    const editor = opening(text);
    expect(isOpening(editor)).toBe(true);
    expect(editor.state.doc.childCount).toBeLessThan(shownWhole(text).content.length / 4);
    await vi.waitFor(() => expect(isOpening(editor)).toBe(false), { timeout: 10_000 });
    expect(editor.state.doc.toJSON()).toEqual(shownWhole(text));
    expect(noteText(editor)).toBe(text);
  });

  test('a save before the rest is in keeps every byte of it, and the edit', () => {
    const editor = opening();
    editor.chain().setTextSelection(posAfter(editor, 'Paragraph 1 ')).insertContent('typed ').run();
    const edited = long.replace('Paragraph 1 ', 'Paragraph 1 typed ');
    expect(noteText(editor)).toBe(edited);
    // Saved again, and once the rest is in: the same text.
    expect(noteText(editor)).toBe(edited);
    finishOpening(editor);
    expect(isOpening(editor)).toBe(false);
    expect(noteText(editor)).toBe(edited);
    // The rest is no step of the undo history.
    editor.commands.undo();
    expect(noteText(editor)).toBe(long);
    expect(editor.state.doc.toJSON()).toEqual(shownWhole(long));
  });

  test('text typed at the end of what is shown stays before the rest', () => {
    const editor = opening();
    const end = editor.state.doc.content.size;
    editor
      .chain()
      .setTextSelection(end - 1)
      .insertContent(' more')
      .run();
    finishOpening(editor);
    const text = noteText(editor);
    expect(text.length).toBe(long.length + 5);
    expect(text.endsWith(long.slice(-200))).toBe(true);
  });

  test('select all takes the whole note', () => {
    const editor = opening();
    const event = new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true });
    editor.view.someProp('handleKeyDown', (f) => f(editor.view, event));
    expect(isOpening(editor)).toBe(false);
    expect(editor.state.doc.toJSON()).toEqual(shownWhole(long));
  });

  test('a reload or another note stops the rest from coming', async () => {
    const editor = opening();
    swapNoteText(editor, '# Reloaded\n');
    expect(isOpening(editor)).toBe(false);
    const other = opening();
    loadNoteText(other, '# Another\n', true);
    await new Promise((r) => setTimeout(r, 50));
    expect(noteText(editor)).toBe('# Reloaded\n');
    expect(noteText(other)).toBe('# Another\n');
    expect(other.state.doc.childCount).toBe(1);
  });

  test('an editor destroyed while it opens stops taking pieces', async () => {
    const { extensions } = buildEditorExtensions();
    const editor = new Editor({ element: document.createElement('div'), extensions });
    loadNoteText(editor, long, true);
    editor.destroy();
    await new Promise((r) => setTimeout(r, 50));
    expect(editor.isDestroyed).toBe(true);
  });
});
