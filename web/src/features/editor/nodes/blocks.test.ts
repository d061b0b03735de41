// @vitest-environment happy-dom
// How the block and mark extensions write what they hold.
import { describe, expect, test } from 'vitest';
import { imageMarkdown } from './image';
import { isAllowedLinkTarget } from './links';
import { INLINE_MATH } from './mathematics';
import { noteText } from '../markdown/noteText';
import { testEditor } from '../testing';

const written = (content: object[]) => {
  const editor = testEditor('');
  editor.commands.setContent({ type: 'doc', content });
  const text = noteText(editor);
  // A live editor's observer could still fire after the page is torn down.
  editor.destroy();
  return text;
};
const p = (text: string, marks?: object[]) => ({
  type: 'paragraph',
  content: [{ type: 'text', text, ...(marks ? { marks } : {}) }],
});

describe('code blocks', () => {
  test.each([
    [{ language: 'py' }, 'print(1)', '```py\nprint(1)\n```'],
    [{ language: null }, 'x', '```\nx\n```'],
    [{ language: null }, 'a\n```\nb', '````\na\n```\nb\n````'],
  ])('%j', (attrs, text, out) => {
    expect(written([{ type: 'codeBlock', attrs, content: [{ type: 'text', text }] }])).toBe(out);
  });
});

describe('images', () => {
  test.each([
    [{ src: 'a.png', alt: 'A cat', title: 'Tabby' }, '![A cat](a.png "Tabby")'],
    [{ src: 'my pics/a.png' }, '![](<my pics/a.png>)'],
    [{ src: 'x.png', title: 'say "hi"' }, '![](x.png "say \\"hi\\"")'],
    [{ src: 'a&b.png', alt: '<x>', width: 99.6 }, '<img src="a&amp;b.png" alt="&lt;x>" width="100">'],
    [{ src: 'up.png', vaultSrc: 'local.png' }, '![](local.png)'],
  ])('%j', (attrs, out) => expect(imageMarkdown(attrs)).toBe(out));
});

describe('tables', () => {
  test('cells keep pipes escaped and alignments', () => {
    const cell = (type: string, text: string, align?: string) => ({
      type,
      attrs: align ? { align } : {},
      content: [p(text)],
    });
    expect(
      written([
        {
          type: 'table',
          content: [
            { type: 'tableRow', content: [cell('tableHeader', 'a|b', 'center'), cell('tableHeader', 'c', 'right')] },
            { type: 'tableRow', content: [cell('tableCell', '1', 'center'), cell('tableCell', '2', 'right')] },
          ],
        },
      ]),
    ).toBe('| a\\|b | c |\n| :---: | ---: |\n| 1 | 2 |');
  });
});

describe('links', () => {
  test.each([
    ['notes/x.md', true],
    ['x%20y.md#h', true],
    ['//host/x', false],
    ['javascript:alert(1)', false],
    ['https://e.com', true],
  ])('%s allowed: %s', (url, ok) => expect(isAllowedLinkTarget(url, (u) => /^(https?|mailto):/i.test(u))).toBe(ok));

  test.each([
    [{ href: 'https://e.com/x' }, 'https://e.com/x', '[https://e.com/x](https://e.com/x)'],
    [{ href: 'a b.md' }, 'n', '[n](<a b.md>)'],
    [{ href: 'x.md', title: 'say "hi"' }, 'n', '[n](x.md "say \\"hi\\"")'],
  ])('%j', (attrs, text, out) => expect(written([p(text, [{ type: 'link', attrs }])])).toBe(out));
});

describe('mathematics', () => {
  test.each([
    ['$x$', 'x'],
    ['$ x $', null],
    ['$5 and $6', null],
    ['$x$5', null],
    ['$a\\$b$', 'a\\$b'],
    ['$$x$$', null],
  ])('%s', (src, latex) => expect(INLINE_MATH.exec(src)?.[1] ?? null).toBe(latex));

  // Block readers begin only at the start of a line: in the middle of one
  // these are text (or inline code), and the paragraph stays whole.
  test.each([
    ['A$$x$$ b\n', 'paragraph'],
    ['A `[^1]: x` and [^2]: y\n', 'paragraph'],
    ['A\n$$x$$\n', 'paragraph,blockMath'],
    ['A\n[^1]: x\n', 'paragraph,paragraph'],
  ])('%j is read as %s', (text, blocks) => {
    const editor = testEditor(text);
    const types: string[] = [];
    editor.state.doc.forEach((n) => types.push(n.type.name));
    expect(types.join(',')).toBe(blocks);
    expect(noteText(editor)).toBe(text);
  });

  test('inline and display maths are written with their dollars', () => {
    expect(
      written([
        {
          type: 'paragraph',
          content: [
            { type: 'text', text: 'a ' },
            { type: 'inlineMath', attrs: { latex: 'x^2' } },
          ],
        },
        { type: 'blockMath', attrs: { latex: 'E=mc^2' } },
      ]),
    ).toBe('a $x^2$\n\n$$\nE=mc^2\n$$');
  });
});

describe('task items', () => {
  test('splitting a doing item keeps its status, a done one does not stay done', () => {
    const editor = testEditor('- [/] draft\n- [x] done\n');
    const end = (text: string) => {
      let at = 0;
      editor.state.doc.descendants((n, pos) => {
        if (n.isText && n.text === text) at = pos + n.nodeSize;
      });
      return at;
    };
    editor.chain().setTextSelection(end('draft')).splitListItem('taskItem').insertContent('next').run();
    editor.chain().setTextSelection(end('done')).splitListItem('taskItem').insertContent('more').run();
    expect(noteText(editor)).toBe('- [/] draft\n- [/] next\n- [x] done\n- [ ] more\n');
  });
});
