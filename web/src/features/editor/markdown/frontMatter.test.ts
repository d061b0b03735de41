import { describe, expect, test } from 'vitest';
import { splitFrontMatter } from './frontMatter';

describe('splitFrontMatter', () => {
  test.each([
    ['no block', '# Title\n', '', '# Title\n'],
    ['LF block', '---\ntags: a\n---\nbody\n', '---\ntags: a\n---\n', 'body\n'],
    ['CRLF block', '---\r\ntags: a\r\n---\r\nbody\r\n', '---\r\ntags: a\r\n---\r\n', 'body\r\n'],
    ['trailing blanks on fences', '--- \t\nk: v\n---  \nbody', '--- \t\nk: v\n---  \n', 'body'],
    ['block at the very end', '---\nk: v\n---', '---\nk: v\n---', ''],
    ['two rules in a row', '---\n---\ntext\n', '', '---\n---\ntext\n'],
    ['never closed', '---\nk: v\ntext\n', '', '---\nk: v\ntext\n'],
    ['four hyphens', '----\nk: v\n----\n', '', '----\nk: v\n----\n'],
    ['rule later in the note', 'text\n---\nk\n---\n', '', 'text\n---\nk\n---\n'],
    ['only a rule', '---', '', '---'],
  ])('%s', (_name, text, frontmatter, body) => {
    const split = splitFrontMatter(text);
    expect(split).toEqual({ frontmatter, body });
    expect(split.frontmatter + split.body).toBe(text);
  });
});
