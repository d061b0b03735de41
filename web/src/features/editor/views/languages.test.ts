import { describe, expect, test } from 'vitest';
import { BLOCK_MENU_CODE, LANGUAGES, displayName, highlightGrammar, isMermaid, languageGrammar } from './languages';

describe('the grammar of a fence word', () => {
  test.each([
    ['TS', 'typescript'],
    [' ts ', 'typescript'],
    ['sh', 'shellscript'],
    ['zsh', 'shellscript'],
    ['C++', 'cpp'],
    ['c#', 'csharp'],
    ['h', 'c'],
    ['svg', 'html'],
    ['plist', 'xml'],
    ['docker', 'dockerfile'],
    ['Dockerfile', 'dockerfile'],
    ['yml', 'yaml'],
    ['jsonc', 'jsonc'],
    ['text', 'plaintext'],
    ['foo', undefined],
    ['mermaid', undefined],
    ['', undefined],
    [null, undefined],
  ])('%j is %s', (word, grammar) => expect(languageGrammar(word)).toBe(grammar));

  test('plain text has a grammar but is never coloured', () => {
    expect(['text', 'txt', 'plaintext'].map(highlightGrammar)).toEqual([undefined, undefined, undefined]);
    expect(highlightGrammar('py')).toBe('python');
  });

  test('every word of the language menu has a grammar', () => {
    expect(LANGUAGES).toHaveLength(28);
    expect(LANGUAGES.filter((l) => !languageGrammar(l))).toEqual([]);
  });
});

describe('names', () => {
  test('the block menu offers a plain block, every language but plaintext, then diagrams', () => {
    expect(BLOCK_MENU_CODE).toHaveLength(29);
    expect(BLOCK_MENU_CODE[0]).toEqual({ language: null, name: '' });
    expect(BLOCK_MENU_CODE.slice(1, 4)).toEqual([
      { language: 'bash', name: 'Bash' },
      { language: 'c', name: 'C' },
      { language: 'cpp', name: 'C++' },
    ]);
    expect(BLOCK_MENU_CODE.map((o) => o.language)).not.toContain('plaintext');
    expect(BLOCK_MENU_CODE.at(-1)).toEqual({ language: 'mermaid', name: 'Mermaid' });
    expect(displayName('csharp')).toBe('C#');
    expect(displayName('plaintext')).toBeUndefined();
  });

  test.each([
    ['mermaid', true],
    ['Mermaid ', true],
    ['mmd', false],
    [null, false],
  ])('%j is a diagram: %s', (word, yes) => expect(isMermaid(word)).toBe(yes));
});
