// @vitest-environment happy-dom
// Markdown load and save: untouched text keeps its bytes, an edit changes
// only the lines of the block it was made in.
import { describe, expect, test } from 'vitest';
import { MarkdownReader } from './keptSource';
import { noteText } from './noteText';
import { changedLines, nodeWith, posAfter, setAttrs, testEditor, typeAfter } from '../testing';

const notes = ['work/Meeting Notes.md', 'a/b.md'];

// Notes as people write them, traps included.
const traps: [string, string][] = [
  [
    'task lines and nesting',
    '- [ ] a\n- [x] b\n  - [ ] c\n    - [/] d\n* [-] e\n+ [X] f\n- [/] g ✓2026-03-01T09:15 ◷2026-01-02\n',
  ],
  ['blank lines and trailing spaces', 'a  \n\n\n\nb   \n\n\n'],
  ['blank lines before the first block', '\n\n# T\n'],
  ['front matter', '---\ntitle: "x"\ntags:\n  - a\n---\n# T\n\nbody\n'],
  ['CRLF front matter', '---\r\nk: v\r\n---\r\nbody\r\n'],
  ['two rules are not front matter', '---\n---\ntext\n'],
  ['wiki links with aliases and headings', 'See [[Meeting notes#Agenda|the agenda]], [[Ideas]] and [[a/b]].\n'],
  ['wiki link inside code', '`[[x]]` and\n\n```sh\n[[ -f x ]] && echo\n```\n'],
  ['table', '| a | b |\n|---|:-:|\n| 1 | **2** |\n|3|4|\n'],
  ['dollar amounts', 'costs $5 and $6, or US$7 and $ 8 $, but $x^2$ is math\n'],
  ['dollars next to formulas', '$x$5 is text, \\$y$ too; $ a$ and $b $ stay; $a$, ($b$) and $c$. are maths; $5$6\n'],
  [
    'code blocks of every kind',
    '```TS\nconst a = 1;\n```\n\n```mermaid\ngraph TD\n  A-->B\n```\n\n```mermaid\n```\n\n~~~python title="x"\nprint(1)\n~~~\n\n```foo\nbar\n```\n',
  ],
  ['inline HTML', 'x <kbd>Ctrl</kbd> <span style="c">z</span> <!-- hidden --> <u>u</u> <br>\n'],
  [
    'HTML blocks',
    '<div align="center">\n\n**hi**\n\n</div>\n\n<!-- a comment -->\n\n<details><summary>S</summary>\n\nbody\n\n</details>\n',
  ],
  ['hard breaks', 'one  \ntwo\\\nthree\nfour\n'],
  ['CRLF', '# T\r\n\r\n- [ ] a\r\n- [x] b\r\n\r\npara\r\nnext\r\n'],
  ['lone CR', 'a\rb\r\rc\r'],
  ['reference links', 'See [a][ref], [b][] and [ref].\n\n[ref]: http://x "T"\n[b]: <http://y>\n'],
  ['footnotes', 'Text[^1] and [^note].\n\n[^1]: First\n    continued\n[^note]: Second\n'],
  ['callouts', '> [!warning]- Careful\n> body *x*\n\n> [!tip]\n> \n> more\n'],
  [
    'code fences with odd languages',
    '````md\n```js\nx\n```\n````\n\n~~~ weird-lang {.x}\ncode\n~~~\n\n   ```\nindented fence\n   ```\n\n    indented code\n\n```\n```\n',
  ],
  ['no final line break', 'a\n\nb'],
  ['empty note', ''],
  ['only blank lines', '\n\n  \n'],
  ['setext headings and ordered lists', 'Title\n=====\n\nSub\n---\n\n1) a\n2) b\n\n3. c\n'],
  [
    'emphasis forms, autolinks, escapes, entities',
    '_a_ __b__ ***c*** ~~d~~ <http://x> https://y.com \\*not\\* \\[x\\] &amp; &copy; a_b_c\n',
  ],
  ['images', '![a](x.png "t")\n\n<img src="y.png" width="120">\n\nbadge ![b](b.svg) text\n'],
  ['mixed and loose lists', '- a\n- [ ] b\n- c\n\n* d\n\n* e\n'],
  ['display math', '$$\nx^2\n$$\n\n$$ y $$\n\n$$\n\\begin{aligned}\na&=b\\\\\nc&=d\n\\end{aligned}\n$$\n'],
  ['rules', 'a\n\n***\n\n___\n\n- - -\n'],
  ['tabs', '\tindented\n\n-\ttab item\n'],
  ['quotes with lists', '> - [ ] q\n> - [x] r\n>\n> para\n'],
  ['link forms', '[t](<a b.md>) [u](x.md#H%20x "title") [v](https://e.com/(x))\n'],
  ['unicode', '中文段落\n\n- [ ] 任务 !高 @明天\n'],
];

describe('load then save without an edit gives the same bytes', () => {
  test.each(traps)('%s', (_name, text) => {
    const editor = testEditor(text, { notes: () => notes });
    expect(noteText(editor)).toBe(text);
    // A second save of the same document changes nothing either.
    expect(noteText(editor)).toBe(text);
    editor.destroy();
  });
});

describe('an edit changes only the lines of its block', () => {
  test('a word added to the second of three paragraphs', () => {
    const text = 'One _a_ [[a/b]].\n\nTwo <kbd>k</kbd> [^1] and [[Meeting notes|m]].\n\nThree.\n\n[^1]: n\n';
    const editor = testEditor(text, { notes: () => notes });
    typeAfter(editor, 'Two', ' more');
    const saved = noteText(editor);
    expect(changedLines(text, saved)).toEqual({
      removed: ['Two <kbd>k</kbd> [^1] and [[Meeting notes|m]].'],
      added: ['Two more <kbd>k</kbd> [^1] and [m](work/Meeting%20Notes.md).'],
    });
  });

  // An edit at the very end of a line whose neighbours the serialiser writes
  // differently (blank lines it leaves out, a heading it underlines no more).
  test.each([
    ['middle item of a loose list', '- a\n\n- b\n\n- c\n', 'b', '- a\n\n- bQ\n\n- c\n'],
    [
      'middle item of a loose CRLF list',
      '- a\r\n\r\n- b\r\n\r\n- c\r\n\r\nx\r\n',
      'b',
      '- a\r\n\r\n- bQ\r\n\r\n- c\r\n\r\nx\r\n',
    ],
    ['middle task of a loose task list', '- [ ] a\n\n- [ ] b\n\n- [ ] c\n', 'b', '- [ ] a\n\n- [ ] bQ\n\n- [ ] c\n'],
    ['item followed by a nested loose list', '* a\n\n  * b\n\n  * c\n\n* d\n', 'b', '* a\n\n  * bQ\n\n  * c\n\n* d\n'],
    ['underlined heading', 'Title\n=====\n\nx\n', 'Title', 'TitleQ\n=====\n\nx\n'],
  ])('typing at the end of the %s', (_name, text, anchor, want) => {
    const editor = testEditor(text);
    typeAfter(editor, anchor, 'Q');
    expect(noteText(editor)).toBe(want);
  });

  test.each([
    [
      'the last letter of the middle item of a loose list',
      '- a\n\n- bbb\n\n- c\n',
      'bbb',
      1,
      '',
      '- a\n\n- bb\n\n- c\n',
    ],
    [
      'the whole word of the middle item of a loose list',
      '- a\n\n- bbb\n\n- c\n',
      'bbb',
      3,
      'x',
      '- a\n\n- x\n\n- c\n',
    ],
    [
      'the last word of a loose task',
      '- [ ] a\n\n- [ ] b go\n\n- [ ] c\n',
      'b go',
      2,
      'stop',
      '- [ ] a\n\n- [ ] b stop\n\n- [ ] c\n',
    ],
  ])('replacing %s', (_name, text, anchor, length, typed, want) => {
    const editor = testEditor(text);
    const end = posAfter(editor, anchor);
    editor
      .chain()
      .setTextSelection({ from: end - length, to: end })
      .run();
    if (typed) editor.commands.insertContent(typed);
    else editor.commands.deleteSelection();
    expect(noteText(editor)).toBe(want);
  });

  test('an edit in a long loose list keeps every blank line of it', () => {
    const items = Array.from({ length: 300 }, (_, i) => `- item number ${i} of the long list`);
    const text = `${items.join('\n\n')}\n\nafter\n`;
    const editor = testEditor(text);
    typeAfter(editor, 'item number 150 of the long list', '!');
    expect(changedLines(text, noteText(editor))).toEqual({
      removed: ['- item number 150 of the long list'],
      added: ['- item number 150 of the long list!'],
    });
  });

  // Text that only looks like the start of a block (a list rule taken back
  // with Backspace, a replacement) must come back as the same paragraph.
  test.each([
    ['- ', '\\- word'],
    ['+ ', '\\+ word'],
    ['1. ', '1\\. word'],
    ['3) ', '3\\) word'],
    ['# ', '\\# word'],
    ['> ', '\\> word'],
  ])('a paragraph typed to start with "%s" stays a paragraph', (typed, line) => {
    const text = 'x\n\nword\n\n- [ ] t\n';
    const editor = testEditor(text);
    editor
      .chain()
      .setTextSelection(posAfter(editor, 'word') - 4)
      .insertContent(typed)
      .run();
    const saved = noteText(editor);
    expect(changedLines(text, saved)).toEqual({ removed: ['word'], added: [line] });
    expect(testEditor(saved).state.doc.child(1).toJSON()).toEqual(editor.state.doc.child(1).toJSON());
  });

  // Deleting text takes its markup with it where the markup held nothing
  // else, and keeps the other lines and forms of the block as written.
  test.each([
    ['a whole emphasised word', 'a __b__ c\nnext\n', 'b', 'a  c\nnext\n'],
    ['part of the text of a reference link', 'see [abc][r] _x_\n\n[r]: /u\n', 'b', 'see [ac][r] _x_\n\n[r]: /u\n'],
    ['a word after a plain line break', 'one\ntwo three\n', ' three', 'one\ntwo\n'],
  ])('deleting %s', (_name, text, gone, want) => {
    const editor = testEditor(text);
    const end = posAfter(editor, gone);
    editor.view.dispatch(editor.state.tr.delete(end - gone.length, end));
    expect(noteText(editor)).toBe(want);
  });

  test('typed brackets around a defined reference name stay text', () => {
    const text = 'x\n\n[Ref]: http://x\n';
    const editor = testEditor(text);
    typeAfter(editor, 'x', ' see [ref] and [other]');
    const saved = noteText(editor);
    expect(saved).toBe('x see \\[ref] and [other]\n\n[Ref]: http://x\n');
    expect(testEditor(saved).state.doc.child(0).toJSON()).toEqual(editor.state.doc.child(0).toJSON());
  });

  test('a line after a hard break that looks like a list or an underline stays text', () => {
    const editor = testEditor('a\n');
    editor
      .chain()
      .setTextSelection(posAfter(editor, 'a'))
      .setHardBreak()
      .insertContent('- b')
      .setHardBreak()
      .insertContent('---')
      .run();
    const saved = noteText(editor);
    expect(testEditor(saved).state.doc.child(0).toJSON()).toEqual(editor.state.doc.child(0).toJSON());
  });

  test('ticking one task of a list keeps the other lines and their bullets', () => {
    const text = '* [ ] a\n* [ ] b\n    * [/] c\n* [ ] d\n';
    const editor = testEditor(text);
    setAttrs(editor, 'taskItem', 'b', { checked: true });
    expect(noteText(editor)).toBe('* [ ] a\n* [x] b\n    * [/] c\n* [ ] d\n');
  });

  test('a task set to canceled writes its box', () => {
    const editor = testEditor('- [ ] a\n- [ ] b\n');
    const { pos, node } = nodeWith(editor, 'taskItem', 'b');
    editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, null, { ...node.attrs, status: 'canceled' }));
    expect(noteText(editor)).toBe('- [ ] a\n- [-] b\n');
  });

  test('an edited table cell rewrites its row only', () => {
    const text = 'x\n\n|  a  | b |\n|:---|---:|\n| 1 | 2 |\n| 3 | 4 |\n\ny\n';
    const editor = testEditor(text);
    typeAfter(editor, '3', '3');
    expect(changedLines(text, noteText(editor))).toEqual({ removed: ['| 3 | 4 |'], added: ['| 33 | 4 |'] });
  });

  test('CRLF notes keep CRLF around and inside an edit', () => {
    const text = '# T\r\n\r\npara one\r\nline two\r\n\r\nend\r\n';
    const editor = testEditor(text);
    typeAfter(editor, 'line two', '!');
    expect(noteText(editor)).toBe('# T\r\n\r\npara one\r\nline two!\r\n\r\nend\r\n');
  });

  test('a new paragraph between two adds its lines only', () => {
    const text = 'A  \n\n\n\nB\n';
    const editor = testEditor(text);
    const end = nodeWith(editor, 'paragraph', 'A');
    editor.commands.insertContentAt(end.pos + end.node.nodeSize, {
      type: 'paragraph',
      content: [{ type: 'text', text: 'new [x] $5' }],
    });
    expect(noteText(editor)).toBe('A  \n\n\n\nnew [x] $5\n\nB\n');
  });

  test('a deleted block takes its lines with it', () => {
    const text = '# T\n\ngone\n\n- [ ] kept\n';
    const editor = testEditor(text);
    const { pos, node } = nodeWith(editor, 'paragraph', 'gone');
    editor.commands.deleteRange({ from: pos, to: pos + node.nodeSize });
    expect(noteText(editor)).toBe('# T\n\n- [ ] kept\n');
  });

  test('editing a callout title keeps its marker', () => {
    const text = '> [!tip] Title\n> body\n';
    const editor = testEditor(text);
    typeAfter(editor, 'Title', 's');
    expect(noteText(editor)).toBe('> [!tip] Titles\n> body\n');
  });

  test('an edit undone writes the old text', () => {
    const text = 'keep __this__ form\n\nother\n';
    const editor = testEditor(text);
    typeAfter(editor, 'keep', 'X');
    expect(noteText(editor)).not.toBe(text);
    editor.commands.undo();
    expect(noteText(editor)).toBe(text);
  });

  test('new content is written in the Markdown form', () => {
    const editor = testEditor('start\n', { notes: () => notes });
    editor.commands.insertContentAt(editor.state.doc.content.size, [
      {
        type: 'taskList',
        content: [
          {
            type: 'taskItem',
            attrs: { status: 'doing' },
            content: [{ type: 'paragraph', content: [{ type: 'text', text: 'a' }] }],
          },
        ],
      },
      {
        type: 'paragraph',
        content: [
          { type: 'text', text: 'w', marks: [{ type: 'link', attrs: { href: 'https://example.com' } }] },
          { type: 'text', text: ' and ' },
          { type: 'text', text: 'b', marks: [{ type: 'bold' }] },
        ],
      },
      { type: 'codeBlock', attrs: { language: 'py' }, content: [{ type: 'text', text: 'print(1)' }] },
      { type: 'image', attrs: { src: 'my pics/a.png', width: 240.4 } },
      { type: 'image', attrs: { src: 'my pics/a.png' } },
    ]);
    expect(noteText(editor)).toBe(
      'start\n\n- [/] a\n\n[w](https://example.com) and **b**\n\n```py\nprint(1)\n```\n\n<img src="my pics/a.png" width="240">\n\n![](<my pics/a.png>)\n',
    );
  });

  test('an edited block writes its wiki links as Markdown links, other blocks keep theirs', () => {
    const editor = testEditor('see [[a/b|label]] now *kept*\n\nand [[Ideas]] untouched\n', { notes: () => notes });
    typeAfter(editor, 'label', 'x');
    expect(noteText(editor)).toBe('see [label](a/b.md)x now *kept*\n\nand [[Ideas]] untouched\n');
    typeAfter(editor, 'lab', 'E');
    expect(noteText(editor)).toBe('see [labEel](a/b.md)x now *kept*\n\nand [[Ideas]] untouched\n');
  });

  test('an edit in one item of a list leaves the wiki links of the other items as written', () => {
    const text = '- [ ] see [[a/b]] now\n- [ ] other\n- [ ] and [[Meeting notes|m]]\n';
    const editor = testEditor(text, { notes: () => notes });
    typeAfter(editor, 'other', '!');
    expect(noteText(editor)).toBe('- [ ] see [[a/b]] now\n- [ ] other!\n- [ ] and [[Meeting notes|m]]\n');
    typeAfter(editor, 'and ', 'x');
    expect(noteText(editor)).toBe('- [ ] see [[a/b]] now\n- [ ] other!\n- [ ] and x[m](work/Meeting%20Notes.md)\n');
  });

  test('a wiki link given a new target is written as a Markdown link', () => {
    const editor = testEditor('see [[a/b]] now\n', { notes: () => notes });
    const from = posAfter(editor, 'see ');
    const link = editor.schema.marks.link.create({ href: 'c/d%20e.md', decodedHref: 'c/d e.md' });
    editor.view.dispatch(
      editor.state.tr.removeMark(from, from + 1, editor.schema.marks.link).addMark(from, from + 1, link),
    );
    expect(noteText(editor)).toBe('see [b](c/d%20e.md) now\n');
  });

  test('front matter is written back byte for byte after an edit', () => {
    const text = '---\r\ntitle:  odd   spacing \r\n---\r\nbody\r\n';
    const editor = testEditor(text);
    typeAfter(editor, 'body', '2');
    expect(noteText(editor)).toBe('---\r\ntitle:  odd   spacing \r\n---\r\nbody2\r\n');
  });

  test('the saved text becomes the source of the next save', () => {
    const text = 'a\n\n_b_\n\nc\n';
    const editor = testEditor(text);
    typeAfter(editor, 'a', '1');
    expect(noteText(editor)).toBe('a1\n\n_b_\n\nc\n');
    typeAfter(editor, 'c', '3');
    expect(noteText(editor)).toBe('a1\n\n_b_\n\nc3\n');
  });

  test('a reload in place keeps sources too', () => {
    const editor = testEditor('old\n');
    editor.commands.setMarkdownBody('* [ ] x\n\n__y__\n');
    expect(noteText(editor)).toBe('* [ ] x\n\n__y__\n');
    typeAfter(editor, 'y', 'z');
    expect(noteText(editor)).toBe('* [ ] x\n\n__yz__\n');
  });

  test('a block moved up keeps its text and the note its ending', () => {
    const text = 'first\n\nsecond';
    const editor = testEditor(text);
    const a = editor.state.doc.child(0);
    const b = editor.state.doc.child(1);
    editor.view.dispatch(editor.state.tr.replaceWith(0, editor.state.doc.content.size, [b, a]));
    expect(noteText(editor)).toBe('second\n\nfirst');
  });

  test('positions found by text', () => {
    const editor = testEditor('ab\n');
    expect(posAfter(editor, 'a')).toBe(2);
  });
});

describe('what the document holds', () => {
  test('dollar amounts are text and $x$ is mathematics', () => {
    const editor = testEditor('costs $5 and $6, $x^2$ and $y$5\n');
    const math: string[] = [];
    editor.state.doc.descendants((n) => {
      if (n.type.name === 'inlineMath') math.push(n.attrs.latex);
    });
    expect(math).toEqual(['x^2']);
  });

  test('four task states, read whatever the bullet', () => {
    const editor = testEditor('* [/] draft\n+ [X] done\n- [-] no\n- [ ] todo\n1. [ ] ordered\n');
    const items: string[] = [];
    editor.state.doc.descendants((n) => {
      if (n.type.name === 'taskItem') items.push(`${n.attrs.checked}/${n.attrs.status}/${n.textContent}`);
    });
    expect(items).toEqual(['false/doing/draft', 'true/null/done', 'false/canceled/no', 'false/null/todo']);
    expect(nodeWith(editor, 'orderedList', 'ordered').node.textContent).toBe('[ ] ordered');
  });

  test('wiki links are note links that remember their wiki form', () => {
    const editor = testEditor('[[Meeting notes#Agenda|the agenda]] [[Ideas]]\n', { notes: () => notes });
    const links: unknown[] = [];
    editor.state.doc.descendants((n) => {
      const link = n.marks.find((m) => m.type.name === 'link');
      if (link) links.push({ text: n.text, href: link.attrs.href, wiki: link.attrs.wiki, rel: link.attrs.decodedHref });
    });
    expect(links).toEqual([
      {
        text: 'the agenda',
        href: 'work/Meeting%20Notes.md#Agenda',
        wiki: 'Meeting notes#Agenda',
        rel: 'work/Meeting Notes.md',
      },
      { text: 'Ideas', href: 'Ideas.md', wiki: 'Ideas', rel: 'Ideas.md' },
    ]);
  });

  test('constructs the schema cannot hold are kept as source', () => {
    const editor = testEditor('<div>\n\nx\n\n</div>\n\n[r]: http://x\n\na <kbd>k</kbd>\n');
    const kinds: string[] = [];
    editor.state.doc.descendants((n) => {
      if (n.type.name === 'sourceBlock') kinds.push(`${n.attrs.kind}:${n.textContent}`);
      if (n.type.name === 'htmlInline') kinds.push(`inline:${n.attrs.html}`);
    });
    expect(kinds).toEqual(['html:<div>', 'html:</div>', 'definition:[r]: http://x', 'inline:<kbd>', 'inline:</kbd>']);
  });

  test('footnote definitions stay paragraphs of text', () => {
    const editor = testEditor('[^1]: a\nb\n');
    expect(editor.state.doc.child(0).type.name).toBe('paragraph');
    expect(editor.state.doc.child(0).textContent).toBe('[^1]: ab');
  });
});

describe('typed wiki links', () => {
  test('the closing brackets make a Markdown note link and a space', () => {
    const editor = testEditor('Plan\n', { notes: () => notes });
    editor.commands.setTextSelection(posAfter(editor, 'Plan'));
    // Typed key by key, as input rules see it.
    for (const ch of ' [[Meeting notes#Agenda|the agenda]]') {
      const { from, to } = editor.state.selection;
      const handled = editor.view.someProp('handleTextInput', (f) =>
        f(editor.view, from, to, ch, () => editor.state.tr.insertText(ch, from, to)),
      );
      if (!handled) editor.view.dispatch(editor.state.tr.insertText(ch, from, to));
    }
    editor.commands.insertContent('next');
    expect(noteText(editor)).toBe('Plan [the agenda](work/Meeting%20Notes.md#Agenda) next\n');
  });
});

// Runs of paragraphs, headings, quotes and code are read in one parse; each block must
// come out as it reads alone.
test.each([
  ...traps,
  [
    'paragraphs, headings and images',
    '# A\n\none  \ntwo\n\nB\n===\ntext ![i](x.png) more\n\n## C\n\n<!-- c -->\n\nlast\n',
  ],
  ['references in a run', 'see [r] and [s]\n\n# [r]\n\n[r]: /u\n\nplain\n'],
  ['a block that reads as another kind alone', 'a\n\n    b\n\nc\n'],
  [
    'quotes and code blocks among them',
    '> a quote\n> more\n\n    indented\n\n```js\nx\n\n```\n\n> [!note] A callout\n> body\n\n    one\n\n~~~\ntwo\n~~~\nafter\n\n> q1\n\n> q2\n\n## H\n    code after a heading\n\n>\n\n```\n```\n\n    last\n',
  ],
])('blocks read together read as alone: %s', (_name, text) => {
  const editor = testEditor();
  const reader = new MarkdownReader(editor, { notes: () => notes, quietDefinitions: false });
  const kept = reader.read(text);
  for (const block of kept.blocks) {
    const src = block.src.replace(/\r\n?/g, '\n');
    const alone = reader.nodesOf(src, /^ {0,3}\[[^\]]+\]:/.test(src) ? 'def' : 'paragraph', kept.definitions);
    expect(block.nodes.map((n) => n.toJSON())).toEqual(alone.map((n) => n.toJSON()));
  }
});
