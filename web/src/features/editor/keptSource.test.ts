// @vitest-environment happy-dom
import { expect, test } from 'vitest';
import { testEditor } from './testing';

test('smoke', () => {
  const e = testEditor('# T\n\npara *x* and $5 and $6\n\n- [ ] a\n- [/] b\n');
  console.log(JSON.stringify(e.getJSON()));
  expect(e.getMarkdown()).toBe('# T\n\npara *x* and $5 and $6\n\n- [ ] a\n- [/] b\n');
  e.commands.setTextSelection(8);
  e.commands.insertContent('Z');
  console.log(JSON.stringify(e.getMarkdown()));
});
