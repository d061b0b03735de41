import { beforeEach, describe, expect, it, vi } from 'vitest';

const noteHeads = vi.fn();
vi.mock('../../ipc/commands', () => ({ commandClient: { noteHeads: (rels: string[]) => noteHeads(rels) } }));

const { cachedHead, loadHeads, noteHead } = await import('./noteHeads');

describe('note heads', () => {
  beforeEach(() => noteHeads.mockReset());

  it('fetches in one request only what is missing or stale, and reads absent notes as empty', async () => {
    noteHeads.mockResolvedValueOnce([{ rel: 'a.md', text: 'A' }]);
    await loadHeads([
      { rel: 'a.md', modifiedMs: 1 },
      { rel: 'gone.md', modifiedMs: 1 },
    ]);
    expect(noteHeads).toHaveBeenLastCalledWith(['a.md', 'gone.md']);
    expect(cachedHead('a.md', 1)).toBe('A');
    expect(cachedHead('gone.md', 1)).toBe('');

    noteHeads.mockResolvedValueOnce([{ rel: 'a.md', text: 'A2' }]);
    await loadHeads([
      { rel: 'a.md', modifiedMs: 2 },
      { rel: 'gone.md', modifiedMs: 1 },
    ]);
    expect(noteHeads).toHaveBeenLastCalledWith(['a.md']);
    expect(cachedHead('a.md', 1)).toBeNull();
    expect(await noteHead('a.md', 2)).toBe('A2');
    expect(noteHeads).toHaveBeenCalledTimes(2);
  });

  it('keeps nothing when the request fails, so a later load tries again', async () => {
    noteHeads.mockRejectedValueOnce(new Error('io'));
    expect(await noteHead('b.md', 5)).toBeNull();
    expect(cachedHead('b.md', 5)).toBeNull();
    noteHeads.mockResolvedValueOnce([{ rel: 'b.md', text: 'B' }]);
    expect(await noteHead('b.md', 5)).toBe('B');
  });
});
