import { describe, expect, test } from 'vitest';
import { patchChars, patchText, splitLines } from './textPatch';

describe('patchChars carries the serialiser-level edit over to the source', () => {
  test.each([
    // source, serialised before, serialised after, result
    ['see [docs] now', 'see \\[docs\\] now', 'see \\[docs\\] nowx', 'see [docs] nowx'],
    ['see [docs] now', 'see \\[docs\\] now', 'see \\[doc\\] now', 'see [doc] now'],
    ['_em_ text', '*em* text', '*emx* text', '_emx_ text'],
    ['_em_ text', '*em* text', '*em*x text', '_em_x text'],
    ['same', 'same', 'same', 'same'],
  ])('%s', (t, o, n, out) => expect(patchChars(t, o, n)).toBe(out));
});

describe('patchText works line by line and keeps line breaks', () => {
  test('only the changed line is realigned', () => {
    expect(
      patchText('* [ ] a\r\n* [ ] b\r\n* [ ] c', '- [ ] a\n- [ ] b\n- [ ] c', '- [ ] a\n- [x] b\n- [ ] c', '\r\n'),
    ).toBe('* [ ] a\r\n* [x] b\r\n* [ ] c');
  });
  test('lines added at the end get the note line break', () => {
    expect(patchText('a\r\nb', 'a\nb', 'a\nb\nc', '\r\n')).toBe('a\r\nb\r\nc');
  });
  test('lines removed at the end leave no dangling break', () => {
    expect(patchText('a\nb\nc', 'a\nb\nc', 'a', '\n')).toBe('a');
  });
  test('splitLines keeps every kind of break', () => {
    expect(splitLines('a\r\nb\rc\nd')).toEqual([
      { text: 'a', eol: '\r\n' },
      { text: 'b', eol: '\r' },
      { text: 'c', eol: '\n' },
      { text: 'd', eol: '' },
    ]);
  });
});
