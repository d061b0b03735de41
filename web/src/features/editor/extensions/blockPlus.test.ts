// @vitest-environment happy-dom
// The "+" on empty top-level lines: where it shows and what pressing it types.
import { expect, test } from 'vitest';
import { posAfter, testEditor } from '../testing';

test('empty top-level paragraphs get the button; the one with the caret is marked', () => {
  const editor = testEditor('A\n\n> q\n\nB\n');
  // An empty paragraph after A, and one inside the quote.
  editor.chain().setTextSelection(posAfter(editor, 'A')).splitBlock().run();
  editor.chain().setTextSelection(posAfter(editor, 'q')).splitBlock().run();
  const empties = () => [...editor.view.dom.querySelectorAll('p.empty-line')];
  expect(empties().length).toBe(1);
  expect(editor.view.dom.querySelector('blockquote .block-plus')).toBe(null);
  expect(empties()[0].classList.contains('has-caret')).toBe(false);
  const at = editor.state.doc.child(0).nodeSize + 1;
  editor.commands.setTextSelection(at);
  expect(empties()[0].classList.contains('has-caret')).toBe(true);

  const plus = empties()[0].querySelector('.block-plus') as HTMLElement;
  expect(plus.getAttribute('aria-label')).toBe('Insert');
  editor.commands.setTextSelection(1);
  plus.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  expect(editor.state.doc.child(1).textContent).toBe('/');
  expect(editor.state.selection.from).toBe(at + 1);
  expect(empties().length).toBe(0);
});

test('pressing does nothing in a read-only editor', () => {
  const editor = testEditor('A\n\nB\n');
  editor.chain().setTextSelection(posAfter(editor, 'A')).splitBlock().run();
  editor.setEditable(false);
  (editor.view.dom.querySelector('.block-plus') as HTMLElement).dispatchEvent(
    new MouseEvent('mousedown', { bubbles: true, cancelable: true }),
  );
  expect(editor.state.doc.child(1).textContent).toBe('');
});
