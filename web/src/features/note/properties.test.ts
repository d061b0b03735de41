import { describe, expect, it } from 'vitest';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import { parseProperties } from './properties';

const props = (text: string) => parseProperties(splitFrontMatter(text).frontmatter);

describe('parseProperties', () => {
  it.each([
    ['no front matter', '# Title\n', []],
    [
      'plain values, CR LF',
      '---\r\ntitle: Plan\r\nstatus:  draft \r\n---\r\nBody',
      [
        { key: 'title', value: 'Plan' },
        { key: 'status', value: 'draft' },
      ],
    ],
    [
      'quotes and wiki brackets come off',
      '---\ntitle: "Quoted"\nup: \'[[Parent]]\'\n---\n',
      [
        { key: 'title', value: 'Quoted' },
        { key: 'up', value: 'Parent' },
      ],
    ],
    [
      'a list after an empty value',
      '---\ntags:\n  - work\n  - "home"\nnext: x\n---\n',
      [
        { key: 'tags', value: ['work', 'home'] },
        { key: 'next', value: 'x' },
      ],
    ],
    [
      'an empty value without items is dropped',
      '---\nempty:\nkey with space-and_dash: 1\n---\n',
      [{ key: 'key with space-and_dash', value: '1' }],
    ],
    [
      'the key ends at the first colon',
      '---\nurl: https://example.org/a:b\n---\n',
      [{ key: 'url', value: 'https://example.org/a:b' }],
    ],
    ['other lines are ignored', '---\n# comment\n-orphan\n:nokey\n---\n', []],
    ['two fences in a row are no front matter', '---\n---\ntitle: x\n', []],
  ])('%s', (_name, text, want) => {
    expect(props(text)).toEqual(want);
  });
});
