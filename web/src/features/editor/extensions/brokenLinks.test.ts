// @vitest-environment happy-dom
// Broken note links: marked when no note has the path, whatever the case;
// web links never; edits and a new set of notes redraw the marks.
import { expect, test } from 'vitest';
import { brokenLinksKey } from './brokenLinks';
import { posAfter, testEditor, typeAfter } from '../testing';

const broken = (editor: ReturnType<typeof testEditor>) =>
  brokenLinksKey
    .getState(editor.state)!
    .decorations.find()
    .map((d) => editor.state.doc.textBetween(d.from, d.to));

test('links to missing notes are marked; existing ones, anchors and web links are not', () => {
  const editor = testEditor('[A](a.md) [[Ideas]] [w](https://x.org) [h](#top) [H](//host/x)\n\n[[Work/Plan]]\n');
  editor.commands.setKnownNotes(new Set(['a.md', 'work/plan.md']));
  expect(broken(editor)).toEqual(['Ideas']);
  editor.commands.setKnownNotes(new Set(['work/plan.md', 'ideas.md']));
  expect(broken(editor)).toEqual(['A']);
});

test('an edit redraws the block it touched and keeps the others', () => {
  const editor = testEditor('[[Gone]] one\n\ntwo [[Lost]]\n');
  editor.commands.setKnownNotes(new Set());
  expect(broken(editor)).toEqual(['Gone', 'Lost']);
  typeAfter(editor, 'one', ' more');
  expect(broken(editor)).toEqual(['Gone', 'Lost']);
  const from = posAfter(editor, 'two ');
  editor
    .chain()
    .setTextSelection({ from, to: from + 4 })
    .unsetLink()
    .run();
  expect(broken(editor)).toEqual(['Gone']);
});

test('typing before a mark in its own block keeps the mark on the link, wherever it moved', () => {
  const editor = testEditor('Say [[Gone]] twice [[Lost]]\n');
  editor.commands.setKnownNotes(new Set());
  for (const typed of ['a', 'bb', ' ccc']) {
    typeAfter(editor, 'Say', typed);
    expect(broken(editor)).toEqual(['Gone', 'Lost']);
  }
});

test('paths given with the editor mark a note as it loads, without a redraw after', () => {
  const known = new Set(['a.md']);
  const editor = testEditor('[A](a.md) and [[Gone]]\n', { knownNotes: () => known });
  expect(broken(editor)).toEqual(['Gone']);
  expect(brokenLinksKey.getState(editor.state)!.known).toBe(known);
  // Without paths nothing is marked until they come.
  expect(broken(testEditor('[[Gone]]\n'))).toEqual([]);
});
