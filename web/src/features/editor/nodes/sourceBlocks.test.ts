// @vitest-environment happy-dom
// Markdown the document cannot format is kept as source: HTML blocks and
// comments, link reference definitions and inline HTML other than the
// tags the schema reads. It is shown as written and written back as it is.
import { describe, expect, test } from 'vitest';
import type { Editor } from '@tiptap/core';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor, typeKeys } from '../testing';

/** What the document holds as source, and the top-level blocks. */
function kept(editor: Editor) {
  const source: string[] = [];
  editor.state.doc.descendants((n) => {
    if (n.type.name === 'sourceBlock') source.push(`${n.attrs.kind}:${n.textContent}`);
    if (n.type.name === 'htmlInline') source.push(`inline:${n.attrs.html}`);
  });
  const blocks: string[] = [];
  editor.state.doc.forEach((n) => blocks.push(n.type.name));
  return { source, blocks };
}

describe('what is kept as source', () => {
  test.each([
    [
      'an HTML block, its trailing blanks left out of the block',
      '<div class="x">\n<b>hi</b>\n</div>   \n\npara\n',
      ['html:<div class="x">\n<b>hi</b>\n</div>'],
      ['sourceBlock', 'paragraph'],
    ],
    ['a comment over several lines', '<!--\nmulti\n-->\n', ['html:<!--\nmulti\n-->'], ['sourceBlock']],
    [
      'a link reference definition',
      '[r]: http://x "T"\n\ntext\n',
      ['definition:[r]: http://x "T"'],
      ['sourceBlock', 'paragraph'],
    ],
    // A lone <img> is a sized image, which the image node reads.
    ['an image element', '<img src="a.png" width="20">\n', [], ['image']],
    [
      'inline tags the schema does not read, and comments; <b> is bold and "<3" text',
      'a <kbd>k</kbd> <b>bold</b> <!-- c --> <x-y a="1"/> </span> <3\n',
      ['inline:<kbd>', 'inline:</kbd>', 'inline:<!-- c -->', 'inline:<x-y a="1"/>', 'inline:</span>'],
      ['paragraph'],
    ],
  ])('%s', (_, text, source, blocks) => {
    const editor = testEditor(text);
    expect(kept(editor)).toEqual({ source, blocks });
    expect(noteText(editor)).toBe(text);
  });

  test('the text of the document shows inline HTML as written', () => {
    const editor = testEditor('press <kbd>Ctrl</kbd> <!-- why -->\n');
    expect(editor.getText()).toBe('press <kbd>Ctrl</kbd> <!-- why -->');
  });
});

describe('source in the document', () => {
  test('is written back character for character', () => {
    const editor = testEditor('');
    editor.commands.setContent({
      type: 'doc',
      content: [
        {
          type: 'sourceBlock',
          attrs: { kind: 'html' },
          content: [{ type: 'text', text: '<div  a="1">\n*x*\n</div>' }],
        },
        {
          type: 'paragraph',
          content: [
            { type: 'text', text: 'a ' },
            { type: 'htmlInline', attrs: { html: '<span\tstyle="c">' } },
            { type: 'text', text: '*b*' },
            { type: 'htmlInline', attrs: { html: '</span>' } },
          ],
        },
      ],
    });
    expect(noteText(editor)).toBe('<div  a="1">\n*x*\n</div>\n\na <span\tstyle="c">\\*b\\*</span>');
  });

  test('a source block takes typing as it is and no marks', () => {
    const editor = testEditor('<div class="x">\n</div>\n\nafter\n');
    editor.commands.setTextSelection(posAfter(editor, 'class="x"'));
    typeKeys(editor, ' **id="y"**');
    editor.commands.setTextSelection({ from: posAfter(editor, '<div') - 3, to: posAfter(editor, '<div') });
    expect(editor.commands.toggleBold()).toBe(false);
    expect(noteText(editor)).toBe('<div class="x" **id="y"**>\n</div>\n\nafter\n');
  });
});
