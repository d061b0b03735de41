// @vitest-environment happy-dom
// Folding headings: what a folded heading hides, nested folds kept, folds
// following edits, the caret kept out of hidden blocks, the text untouched.
import { expect, test } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { headingFoldKey } from './headingFold';
import { noteText } from '../markdown/noteText';
import { nodeWith, posAfter, testEditor, typeAfter } from '../testing';

const NOTE = [
  '# One',
  '',
  'intro',
  '',
  '## Two',
  '',
  'two text',
  '',
  '### Three',
  '',
  'three text',
  '',
  '## Four',
  '',
  'four text',
  '',
  '# Five',
  '',
  'five text',
  '',
].join('\n');

type E = ReturnType<typeof testEditor>;
const toggle = (editor: E, heading: string) =>
  editor.view.dispatch(editor.state.tr.setMeta(headingFoldKey, { toggle: nodeWith(editor, 'heading', heading).pos }));
// The texts of the top-level blocks still shown.
const shown = (editor: E) =>
  [...editor.view.dom.children].filter((el) => !el.classList.contains('fold-hidden')).map((el) => el.textContent);

test('every top-level heading has a toggle', () => {
  const editor = testEditor(NOTE);
  expect(editor.view.dom.querySelectorAll('.heading-fold')).toHaveLength(5);
});

test('an H2 hides up to the next H2 or H1, its H3 section included', () => {
  const editor = testEditor(NOTE);
  toggle(editor, 'Two');
  expect(shown(editor)).toEqual(['One', 'intro', 'Two', 'Four', 'four text', 'Five', 'five text']);
  expect(editor.view.dom.querySelector('.heading-folded')!.textContent).toBe('Two');
  expect(editor.view.dom.querySelector('.heading-folded .heading-fold')!.getAttribute('aria-expanded')).toBe('false');
  expect(noteText(editor)).toBe(NOTE);
});

test('an H3 folded inside a folded H2 stays folded when the H2 opens', () => {
  const editor = testEditor(NOTE);
  toggle(editor, 'Three');
  toggle(editor, 'Two');
  expect(shown(editor)).toEqual(['One', 'intro', 'Two', 'Four', 'four text', 'Five', 'five text']);
  toggle(editor, 'Two');
  expect(shown(editor)).toEqual(['One', 'intro', 'Two', 'two text', 'Three', 'Four', 'four text', 'Five', 'five text']);
});

test('an H1 hides to the end; a heading with nothing under it hides nothing', () => {
  const editor = testEditor('# A\n\n# B\n\ntext\n');
  toggle(editor, 'A');
  expect(shown(editor)).toEqual(['A', 'B', 'text']);
  toggle(editor, 'B');
  expect(shown(editor)).toEqual(['A', 'B']);
});

test('a fold follows its heading through edits, and goes when the heading does', () => {
  const editor = testEditor(NOTE);
  toggle(editor, 'Four');
  typeAfter(editor, 'intro', ' more');
  expect(headingFoldKey.getState(editor.state)!.folded).toEqual(new Set([nodeWith(editor, 'heading', 'Four').pos]));
  expect(shown(editor)).not.toContain('four text');
  // The heading turned paragraph: nothing is folded any more.
  editor.chain().setTextSelection(posAfter(editor, 'Four')).setParagraph().run();
  expect(headingFoldKey.getState(editor.state)!.folded.size).toBe(0);
  expect(shown(editor)).toContain('four text');
});

test('a caret moved into a folded section goes back to the end of its heading', () => {
  const editor = testEditor(NOTE);
  toggle(editor, 'Two');
  editor.view.dispatch(
    editor.state.tr.setSelection(TextSelection.create(editor.state.doc, posAfter(editor, 'three te'))),
  );
  expect(editor.state.selection.from).toBe(posAfter(editor, 'Two'));
});
