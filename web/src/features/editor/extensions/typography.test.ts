// @vitest-environment happy-dom
// Typography replacements never touch code or maths that is being typed.
import { expect, test } from 'vitest';
import { noteText } from '../markdown/noteText';
import { testEditor, typeKeys } from '../testing';
import { insideOpenSpan } from './typography';

test.each([
  // Inside inline code and maths, as typed.
  ['$x^2$', '$x^2$'],
  ['$a -> b$', '$a -> b$'],
  ['$(c)$', '$(c)$'],
  ['$$x^3 != y$$', '$$\nx^3 != y\n$$'],
  ['`p->next`', '`p->next`'],
  ['`a << b`', '`a << b`'],
  ['`a` then $b$ and `c -- d`', '`a` then $b$ and `c -- d`'],
  // Elsewhere, the replacements as before.
  ['a -> b', 'a → b'],
  ['x^2 (c) <<', 'x² © «'],
  ['`code` -> done', '`code` → done'],
  ['$y$ -> done', '$y$ → done'],
  ['costs $ 5 -> 6', 'costs $ 5 → 6'],
])('typing %s saves %s', (typed, saved) => {
  const editor = testEditor('');
  editor.commands.setTextSelection(1);
  typeKeys(editor, typed);
  expect(noteText(editor)).toBe(saved);
});

test.each([
  ['`a', true],
  ['`a`', false],
  ['``a`', true],
  ['$x', true],
  ['$x$ y', false],
  ['$$', true],
  ['\\`a', false],
  ['`a\\`', false],
  ['$ 5', false],
  ['\\$x', false],
  ['``a `b` c', true],
  ['``a `b` c``', false],
])('%s leaves a span open: %s', (before, open) => {
  expect(insideOpenSpan(before)).toBe(open);
});
