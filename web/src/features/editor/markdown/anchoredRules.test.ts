import { Lexer, Marked } from 'marked';
import { expect, test } from 'vitest';
import { anchorBlockRules } from './anchoredRules';

// Every block rule has something to match or refuse here, at the start of
// the text and after it: rules, quotes, raw HTML with the back reference of
// its closing tag, tables, setext headings, lists ended by a rule, fences,
// indented code, definitions.
const notes = [
  '---\n\n***\n\n___\n\n- - -\n\n* * * *\n',
  'Text\n---\n\nMore text\n===\n\n> quoted\n> on two lines\n---\n',
  '<pre>\nkept *as is*\n</pre>\n\n<script>x < 1</script>\n\n<div>\nblock\n</div>\n\n<!-- a comment -->\n\ntail\n',
  '| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n\nafter the table\n',
  '- one\n- two\n---\n1. first\n2) second\n\n* [ ] task\n* [x] done\n',
  '```js\nconst a = 1;\n```\n\n~~~\nplain\n~~~\n\n    indented code\n    more\n\nparagraph\n',
  '[ref]: https://example.com "Title"\n\nA [ref] and a line\nbroken with two spaces  \nhere.\n\n# Heading\n\n###### Six\n',
  'A paragraph\n<div>html that ends it</div>\n\n> a quote\n\n<pre>never closed\n\nstill raw\n',
  'Two lines\nof title\n---\nafter\n\n  Indented\n   ==  \n\nNot\n\n===\n\nSpaced\n \n===\n\nA\n- b\n---\n\n# x\n===\n\nEnd\n---',
];

const lexAll = (options: { gfm: boolean; breaks?: boolean; pedantic?: boolean }) =>
  notes.map((note) => new Marked(options).lexer(note));

test('the rules read every note as before, and match at the start only', () => {
  const settings = [{ gfm: true, breaks: true }, { gfm: true }, { gfm: false }, { gfm: false, pedantic: true }];
  const before = settings.map(lexAll);
  anchorBlockRules();
  anchorBlockRules();
  expect(settings.map(lexAll)).toEqual(before);

  const { hr, html } = Lexer.rules.block.gfm;
  expect(hr.sticky).toBe(true);
  expect(hr.exec('text\n\n---\n')).toBeNull();
  // A match leaves lastIndex behind it; the next text is still read from its start.
  expect(hr.exec('***\n')?.index).toBe(0);
  expect(hr.exec('---\n')?.[0]).toBe('---\n');
  expect(hr.test('___\n')).toBe(true);
  expect(html.exec('<pre>\na\n</pre>\nrest')?.[0]).toBe('<pre>\na\n</pre>\n');
  const { lheading } = Lexer.rules.block.gfm;
  expect(lheading.exec('Title\nand more\n===\n\nrest')?.[2]).toBe('===');
  expect(lheading.exec('Title\n\n===\n')).toBeNull();
  expect(lheading.exec('Title\n---')?.[1]).toBe('Title');
});
