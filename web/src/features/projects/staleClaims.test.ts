import { expect, it } from 'vitest';
import { STALE_MS, staleKeys } from './staleClaims';
import { task } from './taskFixtures';

const NOW = 10 * STALE_MS;
const modified = new Map([
  ['old.md', NOW - STALE_MS],
  ['fresh.md', NOW - STALE_MS + 1],
]);

it.each([
  ['a claim of an agent gone away in a note untouched for an hour', task('old.md:1 doing', { agent: 'Claude' }), true],
  ['a claim of an agent still connected, however old its note', task('old.md:1 doing', { agent: 'Codex' }), false],
  ['a claim in a note changed within the hour', task('fresh.md:1 doing', { agent: 'Claude' }), false],
  ['a claim in a note the tree does not know', task('unknown.md:1 doing', { agent: 'Claude' }), false],
  ['a task in progress without an agent', task('old.md:1 doing'), false],
  ['a claimed task no longer in progress', task('old.md:1 todo', { agent: 'Claude' }), false],
])('%s is stale: %s', (_, issue, stale) => {
  expect(staleKeys([issue], { names: new Set(['Codex']), at: NOW }, modified).size).toBe(stale ? 1 : 0);
});

it('calls nothing stale before it knows who is connected', () => {
  expect(staleKeys([task('old.md:1 doing', { agent: 'Claude' })], null, modified).size).toBe(0);
});
