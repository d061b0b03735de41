// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import type { Editor } from '@tiptap/core';
import { slashHighlightKey } from './slashHighlight';
import { posAfter, testEditor } from '../testing';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

const drawn = (e: Editor) => [...e.view.dom.querySelectorAll('.slash-trigger')].map((el) => el.textContent);

describe('the trigger text of an open menu', () => {
  it('draws the range it is sent and clears it', () => {
    editor = testEditor('Start /co\n');
    const to = posAfter(editor, 'Start /co');
    editor.commands.setSlashRange({ from: to - 3, to });
    expect(drawn(editor)).toEqual(['/co']);
    editor.commands.setSlashRange(null);
    expect(drawn(editor)).toEqual([]);
  });

  it('follows edits: typing before it moves it, typing at its end grows it', () => {
    editor = testEditor('Start /co\n');
    const to = posAfter(editor, 'Start /co');
    editor.commands.setSlashRange({ from: to - 3, to });
    editor.chain().insertContentAt(1, 'A ').run();
    expect(drawn(editor)).toEqual(['/co']);
    const end = posAfter(editor, 'A Start /co');
    editor.chain().insertContentAt(end, 'd').run();
    expect(drawn(editor)).toEqual(['/cod']);
  });

  it.each([
    ['empty', (n: number) => ({ from: n, to: n })],
    ['past the end', (n: number) => ({ from: n - 1, to: n + 50 })],
  ])('draws nothing for a range %s', (_name, range) => {
    editor = testEditor('Start /\n');
    editor.commands.setSlashRange(range(posAfter(editor, 'Start /')));
    expect(drawn(editor)).toEqual([]);
    expect(slashHighlightKey.getState(editor.state)).not.toBeNull();
  });
});
