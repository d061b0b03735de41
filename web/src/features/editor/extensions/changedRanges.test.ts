// @vitest-environment happy-dom
// The changed ranges decoration extensions recompute: whole top-level
// blocks, merged, and mark-only steps counted too.
import { expect, test } from 'vitest';
import { changedRanges } from './changedRanges';
import { nodeWith, posAfter, testEditor } from '../testing';

test('a typed letter reaches its block only; two edits in touching blocks merge', () => {
  const editor = testEditor('one\n\ntwo\n\nthree\n');
  let tr = editor.state.tr.insertText('!', posAfter(editor, 'two'));
  expect(changedRanges(tr).map(({ from, to }) => tr.doc.textBetween(from, to, '|'))).toEqual(['two!']);
  tr = editor.state.tr.insertText('A', posAfter(editor, 'one')).insertText('B', posAfter(editor, 'two') + 1);
  expect(changedRanges(tr).map(({ from, to }) => tr.doc.textBetween(from, to, '|'))).toEqual(['oneA|twoB']);
});

test('a mark or a node attribute change counts, a selection change does not', () => {
  const editor = testEditor('plain\n\n- [ ] task\n');
  const bold = editor.state.tr.addMark(1, 3, editor.schema.marks.bold.create());
  expect(changedRanges(bold).map(({ from, to }) => bold.doc.textBetween(from, to))).toEqual(['plain']);
  const { pos } = nodeWith(editor, 'taskItem', 'task');
  const attr = editor.state.tr.setNodeAttribute(pos, 'checked', true);
  expect(changedRanges(attr).map(({ from, to }) => attr.doc.textBetween(from, to))).toEqual(['task']);
  expect(changedRanges(editor.state.tr.setSelection(editor.state.selection))).toEqual([]);
});

// A position between two blocks touches both; the document's ends touch the first and last block.
test.each<[string, (e: ReturnType<typeof testEditor>) => import('@tiptap/pm/state').Transaction, string[]]>([
  [
    'a block put between two others',
    (e) => e.state.tr.insert(posAfter(e, 'one') + 1, e.schema.nodes.paragraph.create(null, e.schema.text('new'))),
    ['one|new|two'],
  ],
  [
    'a block put first',
    (e) => e.state.tr.insert(0, e.schema.nodes.paragraph.create(null, e.schema.text('zero'))),
    ['zero|one'],
  ],
  ['the last block taken away', (e) => e.state.tr.delete(posAfter(e, 'two') + 1, e.state.doc.content.size), ['two']],
])('%s', (_, edit, want) => {
  const editor = testEditor('one\n\ntwo\n\nthree\n');
  const tr = edit(editor);
  expect(changedRanges(tr).map(({ from, to }) => tr.doc.textBetween(from, to, '|'))).toEqual(want);
});

test('a transaction asked again after more steps gives the ranges of all of them', () => {
  const editor = testEditor('one\n\ntwo\n\nthree\n');
  const tr = editor.state.tr.insertText('!', posAfter(editor, 'one'));
  const text = () => changedRanges(tr).map(({ from, to }) => tr.doc.textBetween(from, to, '|'));
  expect(text()).toEqual(['one!']);
  tr.insertText('?', tr.doc.content.size - 1);
  expect(text()).toEqual(['one!', 'three?']);
});
