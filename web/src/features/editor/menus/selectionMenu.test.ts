// @vitest-environment happy-dom
// The selection menu's link field: what a typed value links to, and what it
// refuses to link at all.
import { describe, expect, test } from 'vitest';
import { applyLink } from './SelectionMenu';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';

function linkWith(value: string): string {
  const editor = testEditor('link me\n');
  const end = posAfter(editor, 'link me');
  editor.commands.setTextSelection({ from: end - 2, to: end });
  applyLink(editor, value);
  return noteText(editor);
}

describe('the link field', () => {
  test.each([
    ['example.com', 'link [me](https://example.com)\n'],
    ['  https://e.com/x  ', 'link [me](https://e.com/x)\n'],
    ['HTTP://E.COM', 'link [me](HTTP://E.COM)\n'],
    ['mailto:a@b.c', 'link [me](mailto:a@b.c)\n'],
    // A host without a scheme is a web address on that host.
    ['//host/x', 'link [me](https://host/x)\n'],
    // Anything else with a scheme is not linked.
    ['javascript:alert(1)', 'link me\n'],
    ['ftp://files.example.com/a', 'link me\n'],
    ['tel:123', 'link me\n'],
    ['file:///etc/passwd', 'link me\n'],
    ['data:text/html,<b>x</b>', 'link me\n'],
  ])('%s', (value, saved) => expect(linkWith(value)).toBe(saved));

  test('an empty value removes the whole link around the selection', () => {
    const editor = testEditor('see [the site](https://e.com) now\n');
    const at = posAfter(editor, 'the s');
    editor.commands.setTextSelection({ from: at - 1, to: at });
    applyLink(editor, '  ');
    expect(noteText(editor)).toBe('see the site now\n');
  });
});
