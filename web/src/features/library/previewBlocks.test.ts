import { describe, expect, it } from 'vitest';
import { previewImageUrl } from './NotePreviewCard';
import { blocksFilling, cleanText, MAX_BLOCKS, readBlocks, type PreviewBlock } from './previewBlocks';

describe('cleaning', () => {
  it.each([
    ['**bold** and __under__ ~~gone~~ `code`', 'bold and under gone code'],
    ['see [[Target|the alias]] and [[Plain]] and [site](https://x.y)', 'see the alias and Plain and site'],
    ['[^1]: a footnote[^2] here', 'a footnote here'],
    ['pic ![alt](a.png) end', 'pic  end'],
    ['<img src=x onerror=alert(1)>text <b>bold</b>', 'text bold'],
    ['&amp; &lt;tag&gt; &quot;q&quot; &#39;s&#39;&nbsp;', `& <tag> "q" 's'`],
  ])('%s', (input, out) => expect(cleanText(input)).toBe(out));
});

describe('blocks', () => {
  it('reads the kinds of block of a note head', () => {
    const head = [
      '# Plan',
      'First line',
      'goes on.',
      '',
      '## Steps',
      '- one',
      '  - [x] two',
      '    continued',
      '1) three',
      '\t\t\t\t- [/] deep',
      '- [-] dropped',
      '> [!note] A callout',
      '> more',
      '```ts',
      'const a = 1;',
      '```',
      '| a | b |',
      '|:--|--:|',
      '| 1 | **2** |',
      '---',
      '![pic](img/a.png)',
      '<img src="b.png" width="50">',
    ].join('\n');
    expect(readBlocks(head, 'Plan')).toEqual([
      { kind: 'text', text: 'First line goes on.' },
      { kind: 'heading', level: 2, text: 'Steps' },
      { kind: 'item', marker: { kind: 'bullet' }, depth: 0, text: 'one' },
      { kind: 'item', marker: { kind: 'task', state: 'done' }, depth: 1, text: 'two continued' },
      { kind: 'item', marker: { kind: 'number', label: '1' }, depth: 0, text: 'three' },
      { kind: 'item', marker: { kind: 'task', state: 'doing' }, depth: 3, text: 'deep' },
      { kind: 'item', marker: { kind: 'task', state: 'canceled' }, depth: 0, text: 'dropped' },
      { kind: 'quote', text: 'A callout more' },
      { kind: 'code', language: 'ts', lines: ['const a = 1;'] },
      {
        kind: 'table',
        rows: [
          ['a', 'b'],
          ['1', '2'],
        ],
      },
      { kind: 'rule' },
      { kind: 'image', source: 'img/a.png' },
      { kind: 'image', source: 'b.png' },
    ]);
  });

  it('keeps a first heading that is not the title, and later ones that are', () => {
    expect(readBlocks('# Other\n# Plan', 'Plan')).toEqual([
      { kind: 'heading', level: 1, text: 'Other' },
      { kind: 'heading', level: 1, text: 'Plan' },
    ]);
  });

  it('stops at 26 blocks, 24 code lines and 7 table rows', () => {
    expect(readBlocks(Array.from({ length: 40 }, (_, i) => `p${i}\n`).join('\n'), 't')).toHaveLength(MAX_BLOCKS);
    const code = readBlocks(['```', ...Array.from({ length: 30 }, (_, i) => `l${i}`), '```'].join('\n'), 't');
    expect(code[0]).toMatchObject({ kind: 'code', language: '' });
    expect((code[0] as { lines: string[] }).lines).toHaveLength(24);
    const table = readBlocks(Array.from({ length: 10 }, (_, i) => `| ${i} |`).join('\n'), 't');
    expect((table[0] as { rows: string[][] }).rows).toHaveLength(7);
  });

  it('makes no block of text that cleans to nothing', () => {
    expect(readBlocks('<br>\n\n**', 't')).toEqual([]);
  });
});

describe('preview images', () => {
  const url = (p: string) => `asset:${p}`;
  it.each([
    ['https://example.com/a.png', 'https://example.com/a.png'],
    ['.vaskel/assets/a%20b.png', 'asset:/v/.vaskel/assets/a b.png'],
    ['.tolvo/assets/a.png', 'asset:/v/.vaskel/assets/a.png'],
    ['../outside.png', null],
    ['notes/%2e%2e/%2e%2e/etc/passwd', null],
    ['/etc/passwd', null],
    ['file:///etc/passwd', null],
    ['#x', null],
  ])('%s loads from %s', (src, out) => expect(previewImageUrl(src, '/v', url)).toBe(out));

  it('needs an open vault for a relative source', () => {
    expect(previewImageUrl('a.png', '', url)).toBeNull();
  });
});

describe('blocksFilling', () => {
  const para = (n: number): PreviewBlock => ({ kind: 'text', text: 'x'.repeat(n) });
  it.each<[string, PreviewBlock[], number, number, number]>([
    // 800 px wide: 100 characters to a line of 26 px, blocks 11 px apart.
    ['all of a short page', [para(50), para(150), { kind: 'rule' }], 800, 1000, 3],
    ['up to the block that passes the bottom', [para(400), para(400), para(400), para(400)], 800, 200, 2],
    ['a first block however tall', [para(5000), para(10)], 800, 100, 1],
    ['narrower pages hold fewer characters to the line', [para(400), para(400), para(400)], 400, 250, 2],
    [
      'code by its lines and tables by their rows',
      [{ kind: 'code', language: 'ts', lines: ['a', 'b', 'c'] }, { kind: 'table', rows: [['a'], ['b']] }, para(10)],
      800,
      140,
      3,
    ],
    [
      'images as nothing, so the page never comes up short',
      [{ kind: 'image', source: 'a.png' }, { kind: 'image', source: 'b.png' }, para(10)],
      800,
      20,
      3,
    ],
  ])('keeps %s', (_, blocks, width, height, kept) =>
    expect(blocksFilling(blocks, width, height)).toEqual(blocks.slice(0, kept)),
  );
});
