// Highlighting: grammars load on demand, once, and tokens carry the colours
// of both themes.
import { describe, expect, test } from 'vitest';
import type { Decoration } from '@tiptap/pm/view';
import { highlightLoads, highlightParser, loadGrammar } from './highlighter';

type Deco = Decoration & { type: { attrs: Record<string, string> } };

async function tokens(language: string, content: string): Promise<{ text: string; style: string; cls: string }[]> {
  const args = { content, language, pos: 0, size: content.length + 2 };
  let out = highlightParser(args);
  if (out instanceof Promise) {
    await out;
    out = highlightParser(args);
  }
  if (out instanceof Promise) throw new Error('still loading after the load');
  return (out as Deco[])
    .filter((d) => d.from > 0)
    .map((d) => ({ text: content.slice(d.from - 1, d.to - 1), style: d.type.attrs.style, cls: d.type.attrs.class }));
}

describe('highlighting', () => {
  test('nothing is loaded before a block needs it; plain words never load anything', () => {
    for (const language of ['text', 'plaintext', 'txt', 'foo', '']) {
      expect(highlightParser({ content: 'x = 1', language, pos: 0, size: 7 })).toEqual([]);
    }
    expect(highlightParser({ content: '  \n ', language: 'ts', pos: 0, size: 6 })).toEqual([]);
    expect(highlightLoads()).toEqual({ highlighter: false, grammars: [] });
  });

  test('a TS block gets one token per word, coloured for both themes', async () => {
    const found = await tokens('TS', 'const answer = 42;');
    expect(found.map((t) => t.text)).toEqual(['const', ' ', 'answer', ' ', '=', ' ', '42', ';']);
    expect(found.every((t) => t.cls === 'shiki')).toBe(true);
    const keyword = found[0].style;
    expect(keyword).toMatch(/--shiki-light:#D73A49/i);
    expect(keyword).toMatch(/--shiki-dark:#F97583/i);
    expect(found[6].style).not.toBe(keyword);
  });

  test('the block gets the themes’ foreground and background as variables', async () => {
    await loadGrammar('python');
    const all = highlightParser({ content: 'print(1)', language: 'py', pos: 0, size: 10 }) as Deco[];
    const block = all.find((d) => d.from === 0 && d.to === 10)!;
    expect(block.type.attrs.style).toMatch(
      /--shiki-light:#24292e;--shiki-dark:#e1e4e8;--shiki-light-bg:#fff;--shiki-dark-bg:#24292e/i,
    );
  });

  test('concurrent requests share one load, and aliases share a grammar', async () => {
    const a = highlightParser({ content: 'echo 1', language: 'sh', pos: 0, size: 8 });
    const b = highlightParser({ content: 'echo 2', language: 'zsh', pos: 20, size: 8 });
    expect(a).toBeInstanceOf(Promise);
    expect(b).toBe(a);
    await a;
    expect((await tokens('bash', 'echo "hi"')).length).toBeGreaterThan(1);
    expect(highlightLoads().grammars.filter((g) => g === 'shellscript')).toHaveLength(1);
  });

  // A few grammars of different make (one embedding others); loading all
  // of them takes a minute on a busy machine and tells no more.
  test('grammars of the alias table load and colour a line', async () => {
    const samples: [string, string][] = [
      ['c', 'int main(void) { return 0; }'],
      ['rs', 'fn main() {}'],
      ['sql', 'SELECT 1;'],
      ['yml', 'a: 1'],
      ['dockerfile', 'FROM debian'],
      ['md', '# Title\n\n**b** `c`'],
    ];
    for (const [language, code] of samples) {
      const found = await tokens(language, code);
      expect([language, new Set(found.map((t) => t.style)).size > 1]).toEqual([language, true]);
    }
  }, 30_000);
});
