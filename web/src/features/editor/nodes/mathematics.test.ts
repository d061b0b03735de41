// @vitest-environment happy-dom
// TeX mathematics: the formulas a note's dollars hold, and the ones typing
// makes, while dollar amounts and escaped dollars stay text.
import { describe, expect, test } from 'vitest';
import type { Editor } from '@tiptap/core';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor, typeKeys } from '../testing';

/** The formulas of the document as "inline:latex" and "block:latex", in order. */
function formulas(editor: Editor): string[] {
  const out: string[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'inlineMath') out.push(`inline:${node.attrs.latex}`);
    if (node.type.name === 'blockMath') out.push(`block:${node.attrs.latex}`);
  });
  return out;
}

describe('formulas read from a note', () => {
  test.each([
    ['$x$ and $ y $', ['inline:x']],
    ['$$\n\\int_0^1 x\\,dx\n$$', ['block:\\int_0^1 x\\,dx']],
    ['$$ a $$\nb', ['block:a']],
    // Display dollars in the middle of a line are no display formula.
    ['a $$x$$ b', []],
    ['costs $5 and $6', []],
    ['\\$x$ and `$y$`', []],
  ])('%j', (text, expected) => {
    const editor = testEditor(`${text}\n`);
    expect(formulas(editor)).toEqual(expected);
    // Untouched, the note is written back as it was.
    expect(noteText(editor)).toBe(`${text}\n`);
  });

  test('an edited formula is written with its dollars, without the blanks around its TeX', () => {
    const editor = testEditor('$x$\n\n$$\na\n$$\n');
    const nodes: { pos: number; latex: string }[] = [];
    editor.state.doc.descendants((node, pos) => {
      if (node.type.name.endsWith('Math')) nodes.push({ pos, latex: ` ${String(node.attrs.latex)}2 ` });
    });
    const tr = editor.state.tr;
    for (const { pos, latex } of nodes) tr.setNodeAttribute(pos, 'latex', latex);
    editor.view.dispatch(tr);
    expect(noteText(editor)).toBe('$x2$\n\n$$\na2\n$$\n');
  });
});

describe('formulas typing makes', () => {
  test.each([
    ['$x^2$', ['inline:x^2'], '$x^2$'],
    ['a $\\frac{1}{2}$ b', ['inline:\\frac{1}{2}'], 'a $\\frac{1}{2}$ b'],
    ['$$E=mc^2$$', ['block:E=mc^2'], '$$\nE=mc^2\n$$'],
    // Amounts, a blank after the opening dollar, an escaped dollar: text.
    ['$5 and $6', [], '$5 and $6'],
    ['$ x$', [], '$ x$'],
    ['\\$x$', [], '\\\\\\$x$'],
    // A display formula only as a whole line.
    ['a $$x$$', [], 'a $$x$$'],
  ])('%j', (typed, expected, saved) => {
    const editor = testEditor('');
    editor.commands.focus('end');
    typeKeys(editor, typed);
    expect(formulas(editor)).toEqual(expected);
    expect(noteText(editor).trimEnd()).toBe(saved);
  });

  test('a display formula is not made where its block cannot stand', () => {
    // A list item starts with a paragraph; a quote takes the formula.
    const typedIn = (text: string) => {
      const editor = testEditor(text);
      const at = posAfter(editor, 'x');
      editor.commands.setTextSelection({ from: at - 1, to: at });
      typeKeys(editor, '$$y$$');
      return formulas(editor);
    };
    expect(typedIn('- x\n')).toEqual([]);
    expect(typedIn('> x\n')).toEqual(['block:y']);
  });
});
