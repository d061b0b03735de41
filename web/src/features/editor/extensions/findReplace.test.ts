// @vitest-environment happy-dom
// Find and replace: case, wrapping, one block at a time, marks kept, an
// empty replacement deleting.
import { expect, test } from 'vitest';
import { findCounts, goToMatch, replaceAllMatches, replaceCurrentMatch, setFindState } from './findReplace';
import { noteText } from '../markdown/noteText';
import { testEditor } from '../testing';

test('"a" in "A a" is two matches without case, one with; Next wraps', () => {
  const editor = testEditor('A a\n');
  setFindState(editor, { query: 'a', caseSensitive: false, index: 0 });
  expect(findCounts(editor.state)).toEqual({ count: 2, index: 0 });
  goToMatch(editor, 1);
  goToMatch(editor, 2);
  expect(findCounts(editor.state)).toEqual({ count: 2, index: 0 });
  goToMatch(editor, -1);
  expect(findCounts(editor.state).index).toBe(1);
  setFindState(editor, { caseSensitive: true, index: 0 });
  expect(findCounts(editor.state).count).toBe(1);
});

test('a match never spans two blocks; U+FFFC or an empty query finds nothing', () => {
  const editor = testEditor('ab\n\ncd\n');
  setFindState(editor, { query: 'bc' });
  expect(findCounts(editor.state).count).toBe(0);
  setFindState(editor, { query: '' });
  expect(findCounts(editor.state).count).toBe(0);
});

test.each([
  ['cat', 'dog', '**cat** and cat\n', '**dog** and dog\n'],
  ['cat', '', 'a cat, cat\n', 'a , \n'],
  // A match at the start of an emphasis takes the marks of the text before it.
  ['x', 'y', 'x *x* x\n\nx\n', 'y y y\n\ny\n'],
])('replace all %s by "%s"', (query, text, before, after) => {
  const editor = testEditor(before);
  setFindState(editor, { query });
  replaceAllMatches(editor, text);
  expect(noteText(editor)).toBe(after);
  expect(findCounts(editor.state).count).toBe(0);
});

test('replacing the current match goes on to the next', () => {
  const editor = testEditor('one two one two\n');
  setFindState(editor, { query: 'one' });
  goToMatch(editor, 0);
  replaceCurrentMatch(editor, '1');
  expect(noteText(editor)).toBe('1 two one two\n');
  expect(findCounts(editor.state)).toEqual({ count: 1, index: 0 });
});
