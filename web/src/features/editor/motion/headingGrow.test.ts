// @vitest-environment happy-dom
// Which changes make a block grow into a heading (or shrink out of one).
import type { Transaction } from '@tiptap/pm/state';
import { expect, test } from 'vitest';
import { grownBlocks } from './headingGrow';
import { posAfter, testEditor, typeKeys } from '../testing';

type E = ReturnType<typeof testEditor>;
// The grown blocks' texts of the transactions an edit makes.
function grownBy(text: string, edit: (e: E) => void): string[][] {
  const editor = testEditor(text);
  const seen: string[][] = [];
  editor.on('transaction', ({ transaction }: { transaction: Transaction }) => {
    const g = grownBlocks(transaction);
    if (g.length) seen.push(g.map((b) => transaction.doc.nodeAt(b.pos)!.textContent));
  });
  edit(editor);
  return seen;
}
const caretAt = (e: E, pos: number) => e.commands.setTextSelection(pos);

test.each<[string, string, (e: E) => void, string[][]]>([
  [
    'typing "## " before a paragraph',
    'Title\n',
    (e) => {
      caretAt(e, 1);
      typeKeys(e, '## ');
    },
    [['Title']],
  ],
  [
    'a heading changing level',
    '## Title\n',
    (e) => e.chain().setTextSelection(posAfter(e, 'Ti')).setHeading({ level: 1 }).run(),
    [['Title']],
  ],
  [
    'a heading turned paragraph',
    '### Title\n',
    (e) => e.chain().setTextSelection(posAfter(e, 'Ti')).setParagraph().run(),
    [['Title']],
  ],
  [
    'typing inside a heading',
    '## Title\n',
    (e) => {
      caretAt(e, posAfter(e, 'Title'));
      typeKeys(e, ' more');
    },
    [],
  ],
  ['a paragraph turned quote', 'Title\n', (e) => e.chain().setTextSelection(2).toggleBlockquote().run(), []],
  ['four headings at once', 'a\n\nb\n\nc\n\nd\n', (e) => e.chain().selectAll().setHeading({ level: 2 }).run(), []],
  [
    'three headings at once',
    'a\n\nb\n\nc\n',
    (e) => e.chain().selectAll().setHeading({ level: 2 }).run(),
    [['a', 'b', 'c']],
  ],
  [
    'a heading made together with a large paste',
    'Title\n',
    (e) =>
      e
        .chain()
        .setTextSelection(2)
        .setHeading({ level: 2 })
        .insertContentAt(e.state.doc.content.size, {
          type: 'paragraph',
          content: [{ type: 'text', text: 'x'.repeat(4100) }],
        })
        .run(),
    [],
  ],
])('%s', (_, text, edit, want) => {
  expect(grownBy(text, edit)).toEqual(want);
});
