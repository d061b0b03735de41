// @vitest-environment happy-dom
// The projects store against a recording back end.
import { afterEach, beforeEach, expect, it } from 'vitest';
import { setTransport, type Transport } from '../ipc/transport';
import { storedScope, useProjectsStore } from './projectsStore';
import { useVaultStore } from './vaultStore';

let answers: Record<string, () => Promise<unknown>>;

beforeEach(() => {
  answers = {};
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command) => (answers[command] ? answers[command]() : null),
    subscribe: () => () => {},
  };
  setTransport(fake);
  localStorage.clear();
  useProjectsStore.setState({ root: '', projects: [], selected: '', picker: null });
  useVaultStore.setState({ status: 'ready', root: '/v', view: null });
});
afterEach(() => setTransport(null));

const project = (rel: string) => ({ rel, name: rel, todo: 1, doing: 0, done: 0, canceled: 0 });

it.each([
  [null, ''],
  ['{"selected":"work"}', 'work'],
  ['{"selected":3}', ''],
  ['null', ''],
  ['not json', ''],
])('reads the stored scope %j as %j', (raw, scope) => expect(storedScope(raw)).toBe(scope));

it('falls back to all notes when the stored project is no longer one', async () => {
  localStorage.setItem('vaskel.projects:/v', '{"selected":"gone"}');
  answers.list_projects = async () => [project('work')];
  useProjectsStore.getState().restore('/v');
  expect(useProjectsStore.getState().selected).toBe('gone');
  await useProjectsStore.getState().load();
  expect(useProjectsStore.getState().selected).toBe('');
  // A failed load keeps the scope and lists nothing.
  useProjectsStore.setState({ selected: 'work' });
  answers.list_projects = () => Promise.reject({ kind: 'io', message: 'io error: x' });
  await useProjectsStore.getState().load();
  expect([useProjectsStore.getState().projects, useProjectsStore.getState().selected]).toEqual([[], 'work']);
});

it('drops a list that arrives after another vault was opened', async () => {
  let answer: (v: unknown) => void = () => {};
  answers.list_projects = () => new Promise((r) => (answer = r));
  useProjectsStore.getState().restore('/a');
  const slow = useProjectsStore.getState().load();
  answers.list_projects = async () => [project('b')];
  useProjectsStore.getState().restore('/b');
  answer([project('a')]);
  await slow;
  await useProjectsStore.getState().load();
  expect(useProjectsStore.getState().projects.map((p) => p.rel)).toEqual(['b']);
});

it('remembers the opened scope per vault and shows the tasks view', () => {
  useProjectsStore.getState().restore('/v');
  useProjectsStore.getState().open('work');
  expect(localStorage.getItem('vaskel.projects:/v')).toBe('{"selected":"work"}');
  expect(useVaultStore.getState().view).toEqual({ type: 'projects' });
});
