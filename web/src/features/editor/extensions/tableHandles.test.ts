// @vitest-environment happy-dom
// The two "+" bars beside the table under the pointer: shown while the
// pointer is on the table or near it, hidden for a read-only note, and a
// press adds a row under the table or a column to its right.
import { afterEach, describe, expect, test } from 'vitest';
import { Editor } from '@tiptap/core';
import { buildEditorExtensions } from '../editorExtensions';
import { loadNoteText, noteText } from '../markdown/noteText';

const TABLE = 'Before\n\n| a | b |\n|---|---|\n| 1 | 2 |\n';

let made: { editor: Editor; pane: HTMLElement } | null = null;
afterEach(() => {
  made?.editor.destroy();
  made?.pane.remove();
  made = null;
});

/** An editor inside a pane and its scroller, as the note pane lays it out. */
function paneEditor(text: string) {
  const pane = document.createElement('div');
  pane.dataset.pane = 'main';
  const scroller = document.createElement('div');
  scroller.className = 'page-scroll';
  const host = document.createElement('div');
  scroller.append(host);
  pane.append(scroller);
  document.body.append(pane);
  const editor = new Editor({ element: host, extensions: buildEditorExtensions().extensions });
  loadNoteText(editor, text);
  made = { editor, pane };
  const button = (kind: 'row' | 'column') => pane.querySelector<HTMLButtonElement>(`.table-add-${kind}`)!;
  const move = (target: Element, x = 0, y = 0) =>
    target.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x, clientY: y }));
  return { editor, pane, scroller, button, move };
}

const shown = (b: HTMLButtonElement) => b.dataset.shown === 'true';

describe('the table buttons', () => {
  test('show over a table, stay near it, and go when the pointer leaves', () => {
    const { editor, pane, scroller, button, move } = paneEditor(TABLE);
    const cell = editor.view.dom.querySelector('td')!;
    expect(shown(button('row'))).toBe(false);
    move(cell);
    expect([shown(button('row')), shown(button('column'))]).toEqual([true, true]);
    expect(pane.dataset.tableHot).toBe('true');
    expect(button('row').getAttribute('aria-label')).toBe('Add row');
    // On the buttons themselves, and within reach of the table: still shown.
    move(button('row'), 10, 10);
    move(editor.view.dom.querySelector('p')!, 20, 20);
    expect(shown(button('row'))).toBe(true);
    // Farther than the buttons lie from the table: gone.
    move(editor.view.dom.querySelector('p')!, 200, 200);
    expect(shown(button('row'))).toBe(false);
    expect(pane.dataset.tableHot).toBeUndefined();
    move(cell);
    scroller.dispatchEvent(new PointerEvent('pointerleave'));
    expect([shown(button('row')), shown(button('column'))]).toEqual([false, false]);
  });

  test('a press adds a row under the table or a column to its right', () => {
    const { editor, button, move } = paneEditor(TABLE);
    move(editor.view.dom.querySelector('td')!);
    button('row').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(noteText(editor)).toBe('Before\n\n| a | b |\n|---|---|\n| 1 | 2 |\n|  |  |\n');
    button('column').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(noteText(editor)).toBe('Before\n\n| a | b |  |\n|---|---| --- |\n| 1 | 2 |  |\n|  |  |  |\n');
  });

  test('a read-only note shows none and a press changes nothing', () => {
    const { editor, pane, button, move } = paneEditor(TABLE);
    editor.setEditable(false);
    move(editor.view.dom.querySelector('td')!);
    expect(shown(button('row'))).toBe(false);
    expect(pane.dataset.tableHot).toBeUndefined();
    button('row').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(noteText(editor)).toBe(TABLE);
  });

  test('the buttons go with the editor', () => {
    const { editor, pane, move } = paneEditor(TABLE);
    move(editor.view.dom.querySelector('td')!);
    editor.destroy();
    expect(pane.querySelectorAll('.table-add').length).toBe(0);
    expect(pane.dataset.tableHot).toBeUndefined();
  });
});
