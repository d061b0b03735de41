// @vitest-environment happy-dom
// Footnote numbers: by first reference, definitions without one last, code
// left alone, and the same after edits as when the note is read afresh.
import { expect, test } from 'vitest';
import { footnoteKey, scanFootnotes, footnoteNumbers } from './footnoteView';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';

const numbers = (text: string) => {
  const editor = testEditor(text);
  return Object.fromEntries(footnoteKey.getState(editor.state)!.numbers);
};
const shown = (root: HTMLElement) =>
  [...root.querySelectorAll('.footnote-num, .footnote-def')].map((e) => e.textContent).join(' ');

test.each([
  ['see [^a] and [^b]\n\n[^b]: bee\n\n[^a]: ay\n', { a: 1, b: 2 }],
  ['x[^1]\n\n[^1]: one\n\n[^z]: lonely\n', { 1: 1, z: 2 }],
  ['dup [^q] [^q] [^r]\n', { q: 1, r: 2 }],
  ['`[^1]: code` and `[^2]`\n\n```\n[^3]: fenced\n```\n', {}],
  ['not at a line start: a [^d]: b\n', { d: 1 }],
])('%j', (text, expected) => {
  expect(numbers(text)).toEqual(expected);
});

test('definitions: marker range and text up to the next line', () => {
  const editor = testEditor('A[^n]\n\n[^n]: first line\nsecond line\n');
  const { defs, refs } = footnoteKey.getState(editor.state)!;
  expect(defs.map((d) => [d.id, d.text, editor.state.doc.textBetween(d.from, d.to)])).toEqual([
    ['n', 'first line', '[^n]: '],
  ]);
  expect(refs.map((r) => editor.state.doc.textBetween(r.from, r.to))).toEqual(['[^n]']);
  expect(shown(editor.view.dom)).toBe('1 1.');
});

test('after edits the state is what a fresh read finds, and the file keeps its text', () => {
  const text = 'Intro [^b].\n\nMiddle [^a] here.\n\n[^a]: ay\n\n[^b]: bee\n';
  const editor = testEditor(text);
  const fresh = () => {
    const { refs, defs } = scanFootnotes(editor.state.doc, 0, editor.state.doc.content.size);
    return { refs, defs, numbers: footnoteNumbers(refs, defs) };
  };
  const kept = () => {
    const s = footnoteKey.getState(editor.state)!;
    return { refs: s.refs, defs: s.defs, numbers: s.numbers };
  };
  expect(shown(editor.view.dom)).toBe('1 2 2. 1.');
  // A new reference before the others renumbers them all.
  editor.chain().setTextSelection(posAfter(editor, 'Intro')).insertContent(' [^a]').run();
  expect(kept()).toEqual(fresh());
  expect(shown(editor.view.dom)).toBe('1 2 1 1. 2.');
  // An edit elsewhere maps the rest.
  editor.chain().setTextSelection(posAfter(editor, 'Middle')).insertContent(' words').run();
  expect(kept()).toEqual(fresh());
  // Deleting a reference drops it.
  const at = posAfter(editor, 'Intro [^a]');
  editor
    .chain()
    .deleteRange({ from: at - 5, to: at })
    .run();
  expect(kept()).toEqual(fresh());
  expect(shown(editor.view.dom)).toBe('1 2 2. 1.');
  expect(noteText(editor)).toBe(text.replace('Middle', 'Middle words'));
});

test('markers show while the selection touches them', () => {
  const editor = testEditor('A[^1] B\n\n[^1]: note\n');
  expect(editor.view.dom.querySelectorAll('.footnote-hidden').length).toBe(2);
  editor.commands.setTextSelection(posAfter(editor, 'A[^'));
  expect([...editor.view.dom.querySelectorAll('.footnote-raw')].map((e) => e.textContent)).toEqual(['[^1]']);
});

test('Ctrl+press on a number goes to its definition, and from the definition back', () => {
  const editor = testEditor('See A[^x] here.\n\nMore text.\n\n[^x]: the note\n');
  const press = (el: Element, ctrlKey: boolean) =>
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, ctrlKey }));
  const { refs, defs } = footnoteKey.getState(editor.state)!;
  editor.commands.setTextSelection(1);
  press(editor.view.dom.querySelector('.footnote-num')!, true);
  expect(editor.state.selection.from).toBe(defs[0].to);
  press(editor.view.dom.querySelector('.footnote-def')!, true);
  expect(editor.state.selection.from).toBe(refs[0].to);
});
