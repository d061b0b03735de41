import { describe, expect, test } from 'vitest';
import { escapeMarkdownText } from './markdownText';

describe('escapeMarkdownText', () => {
  test.each([
    ['plain words', 'plain words'],
    ['snake_case_name', 'snake_case_name'],
    ['_lead', '\\_lead'],
    ['2 * 3', '2 * 3'],
    ['*star', '\\*star'],
    ['see [docs] and [^1] and [!note]', 'see [docs] and [^1] and [!note]'],
    ['[x](y)', '\\[x](y)'],
    ['[ref]: http://x', '\\[ref]: http://x'],
    ['costs $5 and $6', 'costs $5 and $6'],
    ['$x$ here', '\\$x$ here'],
    ['a < b & c', 'a < b & c'],
    ['<div> &amp;', '\\<div> &amp;amp;'],
    ['C:\\Users', 'C:\\Users'],
    ['end\\', 'end\\\\'],
    ['`tick`', '\\`tick\\`'],
    ['~5 min', '\\~5 min'],
    ['a ~ b', 'a ~ b'],
  ])('%s', (text, out) => expect(escapeMarkdownText(text)).toBe(out));
});
