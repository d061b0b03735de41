import { describe, expect, it } from 'vitest';
import { chooseFilter, filterHints } from './filterHelp';

describe('filterHints', () => {
  it.each([
    ['$up', ['$updated:7d', '$updated:today', '$updated:>30d']],
    ['$task', ['$task:done']],
    ['plan $T', ['$task', '$task:done']],
    ['$', ['$updated:7d', '$updated:today', '$updated:>30d', '$task', '$task:done', '$words:>500']],
    ['$task:done', []],
    ['plan', []],
    ['$words:>500 ', []],
  ])('%j offers %j', (query, texts) => {
    expect(filterHints(query).map((f) => f.text)).toEqual(texts);
  });
});

it('choosing a filter replaces only the partial last word', () => {
  expect(chooseFilter('plan $up', '$updated:7d')).toBe('plan $updated:7d ');
  expect(chooseFilter('$t', '$task')).toBe('$task ');
});
