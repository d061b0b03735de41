// @vitest-environment happy-dom
// The placeholder: on the caret's empty top-level block only, with the
// empty-editor class when every block is empty, not in a read-only note;
// drawn as TipTap's own draws it, without its walk over every block.
import { Editor } from '@tiptap/core';
import { Placeholder as TiptapPlaceholder } from '@tiptap/extensions';
import StarterKit from '@tiptap/starter-kit';
import type { DecorationSet } from '@tiptap/pm/view';
import { afterAll, expect, test } from 'vitest';
import { Placeholder } from './placeholder';

const made: Editor[] = [];
afterAll(() => made.forEach((e) => e.destroy()));

// What the view draws: each decorated node's position with its attributes.
function drawn(placeholder: typeof Placeholder, html: string, caret: number, editable = true) {
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: [
      StarterKit,
      placeholder.configure({ placeholder: ({ node }) => `type in ${node.type.name}`, showOnlyCurrent: true }),
    ],
    content: html,
    editable,
  });
  made.push(editor);
  editor.commands.setTextSelection(caret);
  const out: string[] = [];
  editor.view.someProp('decorations', (f) => {
    const set = f.call(editor.view, editor.state) as DecorationSet | null;
    for (const d of set?.find() ?? []) {
      const attrs = (d as unknown as { type: { attrs: Record<string, string> } }).type.attrs;
      out.push(`${d.from}-${d.to} ${attrs.class} ${attrs['data-placeholder']}`);
    }
  });
  return out;
}

test.each([
  ['an empty note', '<p></p>', 1, true, ['0-2 is-empty is-editor-empty type in paragraph']],
  ['several empty blocks', '<p></p><h2></h2><p></p>', 3, true, ['2-4 is-empty is-editor-empty type in heading']],
  ['an empty line among text', '<p>one</p><p></p><p>two</p>', 6, true, ['5-7 is-empty type in paragraph']],
  ['a line with text', '<p>one</p><p></p>', 2, true, []],
  ['an empty item of a list', '<p>a</p><ul><li><p></p></li></ul>', 6, true, []],
  ['a read-only note', '<p></p>', 1, false, []],
])('%s', (_name, html, caret, editable, want) => {
  expect(drawn(Placeholder, html, caret, editable)).toEqual(want);
  expect(drawn(TiptapPlaceholder as typeof Placeholder, html, caret, editable)).toEqual(want);
});
