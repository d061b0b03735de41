import { describe, expect, it } from 'vitest';
import { markName, partsText, snippetParts } from './snippetParts';

describe('snippetParts', () => {
  it('reads a done task with a wiki link alias to this note', () => {
    expect(snippetParts('- [x] see [[Trips/Plan|the plan]]', 'Trips/Plan.md')).toEqual([
      { kind: 'text', text: 'see ' },
      { kind: 'link', text: 'the plan', self: true },
    ]);
  });

  it.each([
    [
      '1) **Read** [Plan](Trips/Plan.md) now',
      [
        ['text', 'Read '],
        ['link', 'Plan', true],
        ['text', ' now'],
      ],
    ],
    ['[](Trips/Plan.md)', [['link', 'Plan', true]]],
    [
      '[x](Other.md) and [[plan]]',
      [
        ['link', 'x', false],
        ['text', ' and '],
        ['link', 'plan', true],
      ],
    ],
    [
      '![a cat](img/cat.png) [web](https://example.com)',
      [
        ['text', 'a cat '],
        ['link', 'web', false],
      ],
    ],
    ['[a (b)](Trips/Plan%20A.md)', [['link', 'a (b)', false]]],
    ['<img src=x onerror=alert(1)>', [['text', '<img src=x onerror=alert(1)>']]],
    [
      '[[Plan]] unclosed [link](',
      [
        ['link', 'Plan', true],
        ['text', ' unclosed [link]('],
      ],
    ],
  ])('%j', (snippet, want) => {
    const got = snippetParts(snippet, 'Trips/Plan.md').map((p) =>
      p.kind === 'link' ? [p.kind, p.text, p.self] : [p.kind, p.text],
    );
    expect(got).toEqual(want);
  });
});

it('marks every occurrence of the name, ignoring case, in text parts only', () => {
  const parts = markName(snippetParts('Plan the PLAN with [[Plan]]', 'Other.md'), 'plan');
  expect(parts.map((p) => p.kind)).toEqual(['mark', 'text', 'mark', 'text', 'link']);
  expect(partsText(parts)).toBe('Plan the PLAN with Plan');
});
