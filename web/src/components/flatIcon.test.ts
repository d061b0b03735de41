import { describe, expect, it } from 'vitest';
import type { IconNode } from '@tabler/icons-react';
import { __iconNode as fileText } from '@tabler/icons-react/icons/IconFileText';
import { flatIconNode } from './flatIcon';

describe('flatIconNode', () => {
  it('draws every stroke of an outline icon in one path, in order', () => {
    const flat = flatIconNode(fileText);
    expect(flat).toHaveLength(1);
    expect(flat[0][0]).toBe('path');
    expect(flat[0][1].d).toBe(fileText.map(([, a]) => a.d).join(' '));
  });

  it.each<[string, IconNode]>([
    ['a single path', [['path', { d: 'M5 12l5 5', key: 'svg-0' }]]],
    [
      'a circle among the paths',
      [
        ['path', { d: 'M5 12l5 5', key: 'svg-0' }],
        ['circle', { cx: '12', cy: '12', r: '3', key: 'svg-1' }],
      ],
    ],
    [
      // A relative move would start from where the path before it ended.
      'a path that starts with a relative move',
      [
        ['path', { d: 'M5 12l5 5', key: 'svg-0' }],
        ['path', { d: 'm1 1h4', key: 'svg-1' }],
      ],
    ],
    [
      'a path with paint of its own',
      [
        ['path', { d: 'M5 12l5 5', key: 'svg-0' }],
        ['path', { d: 'M1 1h4', fill: 'currentColor', key: 'svg-1' }],
      ],
    ],
  ])('keeps %s as it is', (_, node) => {
    expect(flatIconNode(node)).toBe(node);
  });
});
