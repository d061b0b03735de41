import { expect, test } from 'vitest';
import { onRequest, useTabStore, type NotesChangedBy } from './tabStore';

test('a subscriber is served every request made after it subscribed, each once, and no other kind', () => {
  const store = useTabStore.getState();
  store.notesChanged();
  const seen: NotesChangedBy[] = [];
  const stop = onRequest(
    (s) => s.notesChangedReq,
    (r) => seen.push(r.by),
  );
  // Two in a row, as an outside change and the tasks view's own write may come.
  store.notesChanged();
  store.notesChanged('tasks');
  store.requestHistory({ kind: 'vault', rel: 'A.md' });
  stop();
  store.notesChanged();
  expect(seen).toEqual([null, 'tasks']);
});
