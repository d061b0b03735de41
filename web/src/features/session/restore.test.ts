import { describe, expect, it } from 'vitest';
import { decodeHistory, decodeTabRef, decodeView } from './record';
import { parseTray, restoreSession, type RestoreInput } from './restore';
import { tabKey } from '../../models/tabs/refs';

const v = (rel: string) => ({ kind: 'vault', rel });
const input = (record: unknown, extra: Partial<RestoreInput> = {}): RestoreInput => ({
  record,
  tray: [],
  crashed: new Set(),
  notes: new Set(['a.md', 'b.md', 'c.md', 'd.md']),
  authorize: async (paths) => new Set(paths.filter((p) => p !== '/gone.md')),
  ...extra,
});
const keys = (tabs: { kind: string }[]) => tabs.map((t) => tabKey(t as never));

describe('decoding', () => {
  it.each([
    ['a.md', { kind: 'vault', rel: 'a.md' }],
    [
      { kind: 'vault', rel: 'a.md' },
      { kind: 'vault', rel: 'a.md' },
    ],
    [
      { kind: 'external', path: '/x.md' },
      { kind: 'external', path: '/x.md' },
    ],
    [{ kind: 'graph' }, { kind: 'graph' }],
    [{ kind: 'vault' }, null],
    [{ kind: 'tray' }, null],
    [42, null],
    ['', null],
  ])('tab %j', (raw, tab) => expect(decodeTabRef(raw)).toEqual(tab));

  it.each([
    [
      { type: 'note', note: v('a.md') },
      { type: 'note', note: v('a.md') },
    ],
    [
      { type: 'note', rel: 'a.md' },
      { type: 'note', note: v('a.md') },
    ],
    [{ type: 'library' }, { type: 'library' }],
    [{ type: 'note' }, null],
    [{ type: 'board' }, null],
    [null, null],
  ])('view %j', (raw, view) => expect(decodeView(raw)).toEqual(view));

  it('a history keeps its decodable entries and moves its index with them', () => {
    const h = decodeHistory({ entries: ['a.md', 7, 'b.md', { kind: 'nope' }, 'c.md'], index: 3 });
    expect(keys(h.entries)).toEqual(['vault:a.md', 'vault:b.md', 'vault:c.md']);
    expect(h.index).toBe(1);
  });

  it('the set-aside list is sorted by index and skips entries without one', () => {
    const tray = parseTray(
      JSON.stringify([{ index: 3, note: 'c.md' }, { note: 'x.md' }, { index: 0, note: v('a.md') }]),
    );
    expect(tray.map((t) => t.index)).toEqual([0, 3]);
    expect(parseTray('{oops')).toEqual([]);
    expect(parseTray(null)).toEqual([]);
  });
});

describe('restoreSession', () => {
  it('restores nothing without a record or set-aside tabs', async () => {
    expect(await restoreSession(input(null))).toBeNull();
    expect(await restoreSession(input('not a record'))).toBeNull();
  });

  it('drops tabs of notes that are gone and keeps the other views', async () => {
    const r = await restoreSession(
      input({
        tabs: [
          'a.md',
          'gone.md',
          { kind: 'graph' },
          { kind: 'external', path: '/x.md' },
          { kind: 'external', path: '/gone.md' },
        ],
        view: null,
      }),
    );
    expect(keys(r!.tabs)).toEqual(['vault:a.md', 'graph', 'external:/x.md']);
    // No view: the first tab.
    expect(r!.view).toEqual({ type: 'note', note: v('a.md') });
  });

  it('puts set-aside notes back at their places', async () => {
    const r = await restoreSession(
      input(
        { tabs: ['a.md', 'b.md'], view: null },
        {
          tray: [
            { index: 1, note: v('c.md') as never },
            { index: 9, note: v('d.md') as never },
          ],
        },
      ),
    );
    expect(keys(r!.tabs)).toEqual(['vault:a.md', 'vault:c.md', 'vault:b.md', 'vault:d.md']);
    const onlyTray = await restoreSession(input(null, { tray: [{ index: 0, note: v('c.md') as never }] }));
    expect(keys(onlyTray!.tabs)).toEqual(['vault:c.md']);
  });

  it('leaves closed the note that was being opened and shows the first remaining tab', async () => {
    const r = await restoreSession(
      input({ tabs: ['a.md', 'b.md'], view: { type: 'note', note: v('b.md') } }, { crashed: new Set(['vault:b.md']) }),
    );
    expect(keys(r!.tabs)).toEqual(['vault:a.md']);
    expect(r!.view).toEqual({ type: 'note', note: v('a.md') });
    expect(r!.leftClosed).toEqual([v('b.md')]);
  });

  it('a split with a note that no longer exists becomes the surviving pane alone', async () => {
    const r = await restoreSession(
      input({
        tabs: ['a.md', 'gone.md'],
        view: { type: 'note', note: v('gone.md') },
        panes: {
          split: {
            panes: [v('a.md'), v('gone.md')],
            sizes: [0.3, 0.7],
            histories: [
              { entries: ['c.md', 'a.md'], index: 1 },
              { entries: ['gone.md'], index: 0 },
            ],
          },
          solo: { entries: [], index: -1 },
        },
      }),
    );
    expect(r!.panes.split).toBeNull();
    expect(keys(r!.panes.solo.entries)).toEqual(['vault:c.md', 'vault:a.md']);
    expect(r!.view).toEqual({ type: 'note', note: v('a.md') });
  });

  it('a split of kept notes comes back with its sizes made to sum to 1 and the pane the record showed', async () => {
    const r = await restoreSession(
      input({
        tabs: ['a.md'],
        view: { type: 'note', note: v('c.md') },
        treeSort: 'modified',
        panes: {
          split: {
            panes: [v('b.md'), v('c.md'), v('d.md')],
            sizes: [1, 'x', -2],
            histories: [{ entries: ['a.md'], index: 0 }],
          },
          solo: null,
        },
      }),
    );
    expect(r!.panes.split!.panes.map((p) => p.kind === 'vault' && p.rel)).toEqual(['b.md', 'c.md', 'd.md']);
    expect(r!.panes.split!.sizes).toEqual([1 / 3, 1 / 3, 1 / 3]);
    // The pane's note follows its history's current entry.
    expect(keys(r!.panes.split!.histories[0].entries)).toEqual(['vault:a.md', 'vault:b.md']);
    expect(keys(r!.tabs)).toEqual(['vault:a.md', 'vault:b.md', 'vault:c.md', 'vault:d.md']);
    expect(r!.view).toEqual({ type: 'note', note: v('c.md') });
    expect(r!.treeSort).toBe('modified');
  });

  it('authorizes the external notes in one call and drops those refused', async () => {
    const asked: string[][] = [];
    const r = await restoreSession(
      input(
        {
          tabs: [{ kind: 'external', path: '/x.md' }],
          view: { type: 'note', note: { kind: 'external', path: '/y.md' } },
        },
        {
          authorize: async (paths) => {
            asked.push(paths);
            throw new Error('refused');
          },
        },
      ),
    );
    expect(asked).toEqual([['/x.md', '/y.md']]);
    expect(r!.tabs).toEqual([]);
    expect(r!.view).toBeNull();
  });
});
