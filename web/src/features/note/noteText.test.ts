import { describe, expect, it } from 'vitest';
import { countWords, linksChanged, linkTargets } from './noteText';

describe('linkTargets', () => {
  it('reads Markdown and wiki link targets, sorted, once each', () => {
    expect(linkTargets('[a](b.md) [[C|alias]] [d](b.md) [[E#h]] ![i](img.png "t")')).toEqual([
      'C',
      'E#h',
      'b.md',
      'img.png',
    ]);
  });
  it.each([
    ['same links, other text', '[a](x.md) hi', '[b](x.md) there', false],
    ['a link added', 'text', 'text [[Y]]', true],
    ['a link retargeted', '[a](x.md)', '[a](y.md)', true],
  ])('%s', (_n, a, b, want) => expect(linksChanged(a, b)).toBe(want));
});

describe('countWords', () => {
  it.each([
    ['', 'en', 0],
    ['   \n', 'en', 0],
    ['one two  three\nfour', 'en', 4],
    ['你好 world', 'zh-CN', 3],
    ['你好 world', 'en', 2],
    ["don't stop-here 42", 'zh-CN', 3],
  ])('%j in %s', (text, lang, want) => expect(countWords(text, lang)).toBe(want));
});
