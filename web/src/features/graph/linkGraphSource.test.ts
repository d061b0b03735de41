import { beforeEach, expect, test, vi } from 'vitest';

const linkGraph = vi.fn();
vi.mock('../../ipc/commands', () => ({ commandClient: { linkGraph: () => linkGraph() } }));
const { linkGraphAt } = await import('./linkGraphSource');

const answer = (rels: string[]) => ({ nodes: rels.map((rel) => ({ rel, title: rel })), edges: [] });

beforeEach(() => linkGraph.mockReset());

test('one request per vault version, shared by whoever asks, and a new one when the version moves', async () => {
  linkGraph.mockResolvedValueOnce(answer(['a.md'])).mockResolvedValueOnce(answer(['a.md', 'b.md']));
  const [full, local] = await Promise.all([linkGraphAt(1), linkGraphAt(1)]);
  expect(linkGraph).toHaveBeenCalledTimes(1);
  expect(local).toBe(full);
  expect((await linkGraphAt(1)).nodes.map((n) => n.rel)).toEqual(['a.md']);
  expect((await linkGraphAt(2)).nodes.map((n) => n.rel)).toEqual(['a.md', 'b.md']);
  expect(linkGraph).toHaveBeenCalledTimes(2);
});

test('a failed answer is not held: the next view asks again', async () => {
  linkGraph.mockRejectedValueOnce(new Error('gone')).mockResolvedValueOnce(answer(['a.md']));
  await expect(linkGraphAt(7)).rejects.toThrow('gone');
  expect((await linkGraphAt(7)).nodes).toHaveLength(1);
  expect(linkGraph).toHaveBeenCalledTimes(2);
});
