import { describe, expect, it } from 'vitest';
import {
  asGraph,
  colourGroups,
  fitView,
  laidOutRels,
  layoutNodes,
  neighbourhood,
  nodeAt,
  nodeRadius,
  searchMatches,
  signature,
  stepMatch,
  undirectedEdges,
  zoomAbout,
  type GraphData,
} from './graphModel';

const g = (nodes: string[], edges: [string, string][]): GraphData => ({
  nodes: nodes.map((rel) => ({ rel, title: rel.replace(/^.*\//, '').replace(/\.md$/, '') })),
  edges: edges.map(([from, to]) => ({ from, to })),
});

describe('undirected edges', () => {
  it('keeps each pair once, the first direction, and marks mutual pairs', () => {
    const e = undirectedEdges(
      g(
        [],
        [
          ['a', 'b'],
          ['c', 'a'],
          ['b', 'a'],
          ['a', 'b'],
        ],
      ).edges,
    );
    expect(e).toEqual([
      { from: 'a', to: 'b', mutual: true },
      { from: 'c', to: 'a', mutual: false },
    ]);
  });

  it('keeps a link of a note to itself once and never mutual, and a pair mutual whichever way came first', () => {
    const e = undirectedEdges(
      g(
        [],
        [
          ['d', 'd'],
          ['c', 'a'],
          ['d', 'd'],
          ['b', 'd'],
          ['a', 'c'],
        ],
      ).edges,
    );
    expect(e).toEqual([
      { from: 'd', to: 'd', mutual: false },
      { from: 'c', to: 'a', mutual: true },
      { from: 'b', to: 'd', mutual: false },
    ]);
  });
});

describe('nodes', () => {
  it.each([
    [0, 3.5],
    [1, 5.7],
    [4, 7.9],
    [100, 14],
  ])('degree %i has radius %f', (d, r) => expect(nodeRadius(d)).toBeCloseTo(r));

  it('gives the four largest top-level folders hues, ties by name, and nothing to loose notes', () => {
    const nodes = g(['e/1', 'd/1', 'd/2', 'c/1', 'b/1', 'b/2', 'b/3', 'a/1', 'loose.md'], []).nodes;
    expect([...colourGroups(nodes)]).toEqual([
      ['b', 0],
      ['d', 1],
      ['a', 2],
      ['c', 3],
    ]);
  });

  it('reads degrees from the directed edges and leaves hues off without grouping', () => {
    const graph = g(
      ['A/x.md', 'A/y.md', 'z.md'],
      [
        ['A/x.md', 'A/y.md'],
        ['A/y.md', 'A/x.md'],
      ],
    );
    const on = layoutNodes(graph, new Set(graph.nodes.map((n) => n.rel)), true, true);
    expect(on.map((n) => [n.degree, n.isolated, n.group, n.hue])).toEqual([
      [2, false, 'A', 0],
      [2, false, 'A', 0],
      [0, true, null, null],
    ]);
    expect(layoutNodes(graph, new Set(['A/x.md']), false, true).map((n) => n.hue)).toEqual([null]);
  });

  it('reads a malformed answer as an empty graph', () => {
    expect(asGraph(null)).toEqual({ nodes: [], edges: [] });
    expect(asGraph({ nodes: [{ rel: 1 }, { rel: 'a', title: 'a' }], edges: 'x' })).toEqual({
      nodes: [{ rel: 'a', title: 'a' }],
      edges: [],
    });
  });

  it('signs the graph by its rels and edges', () => {
    expect(signature(g(['a', 'b'], [['a', 'b']]))).toBe('a\nb\n--\na>b');
  });
});

describe('which nodes are laid out', () => {
  // 2001 notes: a chain of 1500, a chain of 499 and two unlinked notes.
  const rels = Array.from({ length: 2001 }, (_, i) => `n${i}`);
  const edges: [string, string][] = [];
  for (let i = 1; i < 1500; i++) edges.push([rels[i - 1], rels[i]]);
  for (let i = 1501; i < 1999; i++) edges.push([rels[i - 1], rels[i]]);
  const big = g(rels, edges);

  it('lays out the largest component only above 2000 notes', () => {
    expect(laidOutRels(big, false, false).size).toBe(1500);
    expect(laidOutRels(big, false, true).size).toBe(1502);
    expect(laidOutRels(big, true, false).size).toBe(2001);
  });

  it('lays out everything up to 2000 notes', () => {
    expect(laidOutRels(g(['a', 'b', 'c'], [['a', 'b']]), false, false).size).toBe(3);
  });
});

describe('local neighbourhood', () => {
  it('walks links both ways and keeps only edges inside it', () => {
    const graph = g(
      ['me', 'a', 'b', 'far', 'farther'],
      [
        ['me', 'a'],
        ['b', 'me'],
        ['a', 'far'],
        ['far', 'farther'],
      ],
    );
    const one = neighbourhood(graph, 'me', 1);
    expect([...one.rings]).toEqual([
      ['me', 0],
      ['a', 1],
      ['b', 1],
    ]);
    expect(one.edges.map((e) => `${e.from}>${e.to}`)).toEqual(['me>a', 'b>me']);
    const two = neighbourhood(graph, 'me', 2);
    expect(two.rings.get('far')).toBe(2);
    expect(two.rings.has('farther')).toBe(false);
  });

  it('keeps the 60 best-linked notes of the second ring and counts the rest', () => {
    const rels = ['me', 'hub', ...Array.from({ length: 75 }, (_, i) => `o${String(i).padStart(2, '0')}`)];
    const edges: [string, string][] = [['me', 'hub']];
    rels.slice(2).forEach((r) => edges.push(['hub', r]));
    // o74 has more links than the others, so it is kept despite its name.
    edges.push(['o74', 'me2'], ['o74', 'me3']);
    const hood = neighbourhood(g([...rels, 'me2', 'me3'], edges), 'me', 2);
    expect(hood.hidden).toBe(15);
    expect([...hood.rings.values()].filter((d) => d === 2).length).toBe(60);
    expect(hood.rings.get('o74')).toBe(2);
    expect(hood.rings.has('o00')).toBe(true);
    expect(hood.rings.has('o73')).toBe(false);
  });

  it('is the note alone when it links nowhere', () => {
    const hood = neighbourhood(g(['me', 'a', 'b'], [['a', 'b']]), 'me', 2);
    expect([...hood.rings]).toEqual([['me', 0]]);
  });
});

describe('search', () => {
  const graph = g(
    ['Notes/Garden.md', 'Plans/Old garden.md', 'garden/Tools.md', 'Beans.md', 'Gardening.md'],
    [['Gardening.md', 'Beans.md']],
  );
  const nodes = layoutNodes(graph, new Set(graph.nodes.map((n) => n.rel)), false, true);

  it('ranks title starts, then title contains, then the path; degree breaks ties', () => {
    expect(searchMatches(nodes, '  GARDEN ').map((n) => n.rel)).toEqual([
      'Gardening.md',
      'Notes/Garden.md',
      'Plans/Old garden.md',
      'garden/Tools.md',
    ]);
    expect(searchMatches(nodes, '')).toEqual([]);
  });

  it.each([
    [null, 3, false, 0],
    [null, 3, true, 2],
    [2, 3, false, 0],
    [0, 3, true, 2],
    [1, 3, false, 2],
    [null, 0, false, null],
  ])('from %s of %i, back=%s, goes to %s', (chosen, count, back, to) =>
    expect(stepMatch(chosen, count, back)).toBe(to),
  );
});

describe('view', () => {
  const node = (x: number, y: number, r = 4) => ({
    rel: `${x},${y}`,
    title: '',
    x,
    y,
    r,
    degree: 0,
    isolated: false,
    group: null,
    hue: null,
  });

  it('fits the bounds within the padding and centres them', () => {
    const t = fitView([node(0, 0, 0), node(100, 50, 0)], 228, 198, 64, 0.2, 1.5);
    expect(t.k).toBeCloseTo(1);
    expect(t.x + 50 * t.k).toBeCloseTo(114);
    expect(t.y + 25 * t.k).toBeCloseTo(99);
    expect(fitView([node(0, 0, 0), node(100, 50, 0)], 800, 600, 64, 0.2, 1.5).k).toBe(1.5);
    expect(fitView([node(0, 0), node(10000, 0)], 800, 600, 64, 0.2, 1.5).k).toBe(0.2);
  });

  it('hits the nearest visible node within its radius plus 3, at least 8 px', () => {
    const nodes = [node(0, 0, 2), node(20, 0, 10)];
    const t = { k: 1, x: 0, y: 0 };
    expect(nodeAt(nodes, t, 7, 0, () => true)?.rel).toBe('0,0');
    expect(nodeAt(nodes, t, 9, 0, () => true)?.rel).toBe('20,0');
    expect(nodeAt(nodes, t, 0, 40, () => true)).toBeNull();
    expect(nodeAt(nodes, t, 1, 0, (n) => n.rel !== '0,0')).toBeNull();
  });

  it('zooms about the pointer, keeping the point under it, within 0.2 to 4', () => {
    const t = zoomAbout({ k: 1, x: 10, y: 20 }, 110, 120, -30);
    expect((110 - t.x) / t.k).toBeCloseTo(100);
    expect((120 - t.y) / t.k).toBeCloseTo(100);
    expect(zoomAbout({ k: 3.9, x: 0, y: 0 }, 0, 0, -1000).k).toBe(4);
  });
});
