import { describe, expect, test } from 'vitest';
import { escapeBlockStarts, escapeMarkdownText } from './markdownText';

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

describe('escapeBlockStarts', () => {
  test.each([
    ['- a', '\\- a'],
    ['-', '\\-'],
    ['2024. A good year', '2024\\. A good year'],
    ['## not a heading', '\\## not a heading'],
    ['> not a quote', '\\> not a quote'],
    ['one  \n+ two', 'one  \n\\+ two'],
    ['title\n===', 'title\n\\==='],
    ['title  \n---', 'title  \n\\---'],
    // Words that merely begin with the same marks stay as typed.
    ['-5 degrees', '-5 degrees'],
    ['#tag and +project', '#tag and +project'],
    ['1.5 litres', '1.5 litres'],
    ['===', '==='],
    ['a - b', 'a - b'],
  ])('%j', (text, out) => expect(escapeBlockStarts(text)).toBe(out));
});
