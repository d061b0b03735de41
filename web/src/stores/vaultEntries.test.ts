// The entry operations against a recording back end.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport, type Transport } from '../ipc/transport';
import type { TreeNode } from '../ipc/types';
import { useTabStore } from './tabStore';
import {
  dailyRel,
  deleteEntries,
  moveEntries,
  normalisePath,
  noteRefOf,
  openDailyNote,
  renameEntry,
} from './vaultEntries';
import { useVaultStore } from './vaultStore';

const note = (rel: string): TreeNode => ({ name: rel.split('/').pop()!, rel, kind: 'note', modifiedMs: 0 });
const folder = (rel: string, children: TreeNode[]): TreeNode => ({
  name: rel.split('/').pop()!,
  rel,
  kind: 'folder',
  modifiedMs: 0,
  children,
});

let calls: [string, Record<string, unknown>][];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;
let tree: TreeNode[];

beforeEach(() => {
  calls = [];
  answers = {};
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      const a = args as Record<string, unknown>;
      calls.push([command, a]);
      if (command === 'load_tree') return tree;
      const answer = answers[command];
      return answer ? answer(a) : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  useTabStore.getState().clear();
  useVaultStore.setState({ status: 'ready', root: '/v', view: null, pinned: [], recentNotes: [], expanded: new Set() });
});
afterEach(() => setTransport(null));

const setTree = (t: TreeNode[]) => {
  tree = t;
  useVaultStore.setState({ tree: t });
};
const sent = (command: string) => calls.filter(([c]) => c === command).map(([, a]) => a);
const viewRel = () => {
  const v = useVaultStore.getState().view;
  return v?.type === 'note' && v.note.kind === 'vault' ? v.note.rel : null;
};

describe("today's note", () => {
  const day = new Date(2026, 2, 7);

  it('is the journal note of the local date', () => expect(dailyRel(day)).toBe('journal/2026-03-07.md'));

  it('opens the note that exists under another letter case instead of making one', async () => {
    setTree([folder('Journal', [note('Journal/2026-03-07.md')])]);
    expect(await openDailyNote(day)).toBe('Journal/2026-03-07.md');
    expect(sent('create_note')).toEqual([]);
    expect(viewRel()).toBe('Journal/2026-03-07.md');
  });

  it('makes the journal folder and the note, then writes the daily template into it', async () => {
    setTree([]);
    answers.read_template = () => '## Plan\n';
    answers.create_folder = () => 'journal';
    answers.create_note = () => 'journal/2026-03-07.md';
    expect(await openDailyNote(day)).toBe('journal/2026-03-07.md');
    expect(sent('create_folder')).toEqual([{ dir: '', name: 'journal' }]);
    expect(sent('create_note')).toEqual([{ dir: 'journal', title: '2026-03-07' }]);
    expect(sent('write_note')).toEqual([{ rel: 'journal/2026-03-07.md', content: '## Plan\n' }]);
  });

  it('goes into the journal folder that is there, whatever its case, and skips an empty template', async () => {
    setTree([folder('JOURNAL', [])]);
    answers.read_template = () => {
      throw { kind: 'not_found', message: 'not found: daily' };
    };
    answers.create_note = () => 'JOURNAL/2026-03-07.md';
    expect(await openDailyNote(day)).toBe('JOURNAL/2026-03-07.md');
    expect(sent('create_folder')).toEqual([]);
    expect(sent('create_note')).toEqual([{ dir: 'JOURNAL', title: '2026-03-07' }]);
    expect(sent('write_note')).toEqual([]);
  });

  it('stops when the folder comes back under another name', async () => {
    setTree([]);
    answers.create_folder = () => 'journal 2';
    expect(await openDailyNote(day)).toBeNull();
    expect(sent('create_note')).toEqual([]);
  });
});

describe('moving and deleting several entries', () => {
  it('moves the folder alone, goes on after a failure and follows with tabs, pins and view', async () => {
    setTree([folder('f', [note('f/n.md')]), note('a.md'), note('b.md'), folder('g', [])]);
    useVaultStore.setState({ pinned: ['f/n.md'] });
    useVaultStore.getState().setView({ type: 'note', note: { kind: 'vault', rel: 'f/n.md' } });
    answers.move_entry = (a) => {
      if (a.rel === 'a.md') throw { kind: 'io', message: 'io error: busy' };
      return { next: `g/${a.rel}`, rewrites: [{ from: a.rel, to: `g/${a.rel}` }], files: ['x.md'] };
    };
    await moveEntries(['f/n.md', 'f', 'a.md', 'b.md'], 'g');
    expect(sent('move_entry').map((a) => a.rel)).toEqual(['a.md', 'b.md', 'f']);
    expect(viewRel()).toBe('g/f/n.md');
    expect(useVaultStore.getState().pinned).toEqual(['g/f/n.md']);
    expect(sent('write_app_data')).toEqual([{ name: 'pinned', content: '["g/f/n.md"]' }]);
    expect(useTabStore.getState().tabs).toEqual([{ kind: 'vault', rel: 'g/f/n.md' }]);
  });

  it('deleting the shown note of three tabs shows the next one; the last shows the new last', async () => {
    setTree([note('a.md'), note('b.md'), note('c.md')]);
    for (const rel of ['a.md', 'b.md', 'c.md'])
      useVaultStore.getState().setView({ type: 'note', note: { kind: 'vault', rel } });
    useVaultStore.getState().setView({ type: 'note', note: { kind: 'vault', rel: 'b.md' } });
    await deleteEntries(['b.md']);
    expect(viewRel()).toBe('c.md');
    await deleteEntries(['c.md']);
    expect(viewRel()).toBe('a.md');
  });

  it('renaming a pinned note keeps it pinned under its new name', async () => {
    setTree([note('a.md')]);
    useVaultStore.setState({ pinned: ['a.md'] });
    answers.rename_entry = () => ({ next: 'b.md', rewrites: [], files: [] });
    expect(await renameEntry('a.md', 'b')).toBe('b.md');
    expect(useVaultStore.getState().pinned).toEqual(['b.md']);
  });
});

describe('files opened from outside', () => {
  it.each([
    ['/v/notes/a.md', 'vault', 'a.md'],
    ['/v/notes/../x.md', 'external', null],
    ['/v/notes//sub/./b.md', 'vault', 'sub/b.md'],
    ['/v/notesx/a.md', 'external', null],
  ])('%s is a %s note', (path, kind, rel) => {
    const ref = noteRefOf('/v', path);
    expect(ref.kind).toBe(kind);
    if (rel) expect(ref).toEqual({ kind: 'vault', rel });
  });
  it('normalises paths component by component', () => {
    expect(normalisePath('/a/b/../../c/./d')).toBe('/c/d');
    expect(normalisePath('/../a')).toBe('/a');
  });
});
