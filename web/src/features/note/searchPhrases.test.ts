import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { searchPhrases } from './MarkdownSourceEditor';

// Every word the search panel and go-to-line dialog ask for, read from the
// library itself, so a new word in an update shows up here.
function libraryPhrases(): string[] {
  const require = createRequire(import.meta.url);
  const source = readFileSync(require.resolve('@codemirror/search'), 'utf8');
  const words = new Set<string>();
  for (const m of source.matchAll(/phrase\((?:[a-z.]+, *)?"([^"]+)"/g)) words.add(m[1]);
  return [...words];
}

describe('search panel words', () => {
  it('has a Chinese word for every word of the panel', () => {
    const zh = searchPhrases('zh-CN');
    const words = libraryPhrases();
    expect(words.length).toBeGreaterThan(10);
    for (const w of words) expect(zh[w], w).toMatch(/\p{Script=Han}/u);
  });

  it('keeps the library words in English', () => {
    expect(searchPhrases('en')).toEqual({});
  });
});
