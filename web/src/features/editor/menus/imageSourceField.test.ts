// @vitest-environment happy-dom
// The image source field reads the image's Markdown back: alt, source and
// title, or nothing for another form; only then does the image change.
import { afterEach, expect, test } from 'vitest';
import type { Editor } from '@tiptap/core';
import { parseImageSource, readImageField } from '../nodes/image';
import { applyImageField } from './ImageSourceField';
import { nodeWith, testEditor } from '../testing';

test.each([
  ['a.png', 'a.png', null],
  ['  a.png  ', 'a.png', null],
  ['a.png "A title"', 'a.png', 'A title'],
  ['a.png "say \\"hi\\""', 'a.png', 'say "hi"'],
  ['<my image.png> "t"', 'my image.png', 't'],
  ['<my (1).png>', 'my (1).png', null],
  ['a.png"t"', 'a.png"t"', null],
])('the source part %j reads as %j with title %j', (text, src, title) => {
  expect(parseImageSource(text)).toEqual({ src, title });
});

test.each([
  ['![cat](a.png)', { alt: 'cat', src: 'a.png', title: null }],
  ['  ![](a.png "t")  ', { alt: '', src: 'a.png', title: 't' }],
  ['![a [b]](c.png)', { alt: 'a [b]', src: 'c.png', title: null }],
  ['<img src="a.png" width="200">', null],
  ['![cat]()', null],
  ['cat', null],
])('the field %j reads as %j', (text, read) => {
  expect(readImageField(text)).toEqual(read);
});

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

const image = (e: Editor) => {
  let found: { pos: number; attrs: Record<string, unknown> } | null = null;
  e.state.doc.descendants((node, pos) => {
    if (!found && node.type.name === 'image') found = { pos, attrs: node.attrs };
    return !found;
  });
  return found!;
};

test('a new alt and title keep the source; a new source drops the stored one', () => {
  editor = testEditor('Before\n\n![old](.vaskel/assets/a.png)\n');
  const { pos } = image(editor);
  expect(applyImageField(editor, pos, '![new alt](.vaskel/assets/a.png "A title")', '.vaskel/assets/a.png')).toBe(true);
  expect(editor.getMarkdown()).toContain('![new alt](.vaskel/assets/a.png "A title")');
  editor.commands.command(({ tr }) => {
    tr.setNodeMarkup(pos, undefined, {
      ...image(editor!).attrs,
      vaultSrc: '.vaskel/assets/a.png',
      src: 'https://host/a.png',
    });
    return true;
  });
  expect(applyImageField(editor, pos, '![x](other.png)', '.vaskel/assets/a.png')).toBe(true);
  expect(image(editor).attrs).toMatchObject({ src: 'other.png', vaultSrc: null, alt: 'x', title: null });
});

test('text of another form, or a position that is no image, changes nothing', () => {
  editor = testEditor('Before\n\n![old](a.png)\n');
  const before = editor.getMarkdown();
  const { pos } = image(editor);
  expect(applyImageField(editor, pos, '<img src="a.png" width="20">', 'a.png')).toBe(false);
  expect(applyImageField(editor, nodeWith(editor, 'paragraph', 'Before').pos, '![x](b.png)', 'a.png')).toBe(false);
  expect(editor.getMarkdown()).toBe(before);
});
