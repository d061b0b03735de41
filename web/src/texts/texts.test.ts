import { describe, expect, it } from 'vitest';
import { fill } from '.';

describe('fill', () => {
  it.each([
    ['Text size {{percent}}%', { percent: 125 }, 'Text size 125%'],
    ['{count} notes were left closed', { count: 3 }, '3 notes were left closed'],
    ['“{title}” was left closed', {}, '“{title}” was left closed'],
    ['{{a}} and {b} and {{c}}', { a: 1, b: 'two' }, '1 and two and {{c}}'],
    ['no placeholders', { a: 1 }, 'no placeholders'],
  ])('%s', (text, values, out) => expect(fill(text, values)).toBe(out));
});
