import { describe, expect, it } from 'vitest';
import { rewriteSourceLinks } from './linkRewrite';

const note = [{ from: 'Old name.md', to: 'New name.md' }];
const folder = [{ from: 'Projects/', to: 'Archive/Projects' }];

describe('rewriteSourceLinks', () => {
  it.each([
    ['a Markdown link, encoded', 'See [x](Old%20name.md).', note, [], 'See [x](New%20name.md).'],
    ['keeps ./ and the anchor', '[x](./Old%20name.md#part)', note, [], '[x](./New%20name.md#part)'],
    ['case-insensitive, without .md', '[x](old%20NAME)', note, [], '[x](New%20name.md)'],
    [
      'web links and anchors stay',
      '[w](https://a.b/Old%20name.md) [h](#Old)',
      note,
      [],
      '[w](https://a.b/Old%20name.md) [h](#Old)',
    ],
    [
      'nested parentheses in the destination',
      '[x](Projects/a%20(b).md)',
      folder,
      [],
      '[x](Archive/Projects/a%20(b).md)',
    ],
    ['a folder prefix', '[x](Projects/Plan.md)', folder, [], '[x](Archive/Projects/Plan.md)'],
    ['a wiki link keeps its alias and anchor', '[[Old name#h|shown]]', note, [], '[[New name#h|shown]]'],
    ['a wiki link under a moved folder', '[[projects/Plan]]', folder, [], '[[Archive/Projects/Plan]]'],
    [
      'a bare name follows its note',
      '[[Old name]]',
      [{ from: 'a/Old name.md', to: 'b/Renamed.md' }],
      [],
      '[[Renamed]]',
    ],
    [
      'a bare name another note still has stays',
      '[[Old name]]',
      [{ from: 'a/Old name.md', to: 'b/Renamed.md' }],
      ['c/Old name.md'],
      '[[Old name]]',
    ],
    ['an undecodable path is left', '[x](%E0%A4%A.md)', note, [], '[x](%E0%A4%A.md)'],
    [
      'several, applied from the end',
      '[[Old name]] and [y](Old%20name.md)',
      note,
      [],
      '[[New name]] and [y](New%20name.md)',
    ],
  ])('%s', (_n, body, rewrites, tree, want) => {
    expect(rewriteSourceLinks(body, rewrites, tree)).toBe(want);
  });
});
