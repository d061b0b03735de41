// @vitest-environment happy-dom
import { expect, it } from 'vitest';
import { findHeading, findTextBlock, revealCandidates } from './reveal';

it.each([
  ['  Plan   the  TRIP ', ['plan the trip']],
  ['ab', ['ab']],
  [
    'a long line that says where the meeting will be held',
    ['a long line that says where the meeting will be held', 'a long line that says wh', 'the meeting will be held'],
  ],
  ['   ', []],
])('candidates of %j', (text, want) => {
  expect(revealCandidates(text)).toEqual(want);
});

type Tree = string | Tree[];

// Built element by element, text as text, as the editor's document is.
function build(tree: Tree): Node {
  if (typeof tree === 'string') return document.createTextNode(tree);
  const [tag, ...children] = tree;
  const el = document.createElement(tag as string);
  for (const child of children) el.appendChild(build(child));
  return el;
}

it('finds the first block holding the text, else by its start or its end', () => {
  const root = build([
    'div',
    ['h2', 'Meeting'],
    ['p', 'Other text'],
    ['ul', ['li', ['p', 'Pack the ', ['strong', 'tent'], ' and the stove tonight']]],
    ['p', 'tail'],
  ]) as HTMLElement;
  expect(findTextBlock(root, 'pack the tent')?.textContent).toContain('Pack the tent');
  // The line as the file holds it differs in its middle; its start still finds it.
  expect(findTextBlock(root, 'Pack the tent and the stove (edited later) tonight')?.tagName).toBe('P');
  expect(findTextBlock(root, 'nowhere at all')).toBeNull();
  expect(findHeading(root, '  meeting ')?.tagName).toBe('H2');
  expect(findHeading(root, 'Other text')).toBeNull();
});
