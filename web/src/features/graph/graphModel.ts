// The link graph as the graph views read it: undirected edges, degrees,
// colour groups, the laid-out subset, the local neighbourhood, search and
// the view transform. Pure functions, so the views only lay out and draw.

export interface GraphNodeData {
  rel: string;
  title: string;
}
export interface GraphEdgeData {
  from: string;
  to: string;
}
export interface GraphData {
  nodes: GraphNodeData[];
  edges: GraphEdgeData[];
}

export interface UEdge {
  from: string;
  to: string;
  mutual: boolean;
}

export interface Tint {
  r: number;
  g: number;
  b: number;
  a: number;
}

// A node as laid out and drawn; x, y and vx, vy belong to the simulation.
export interface LayoutNode {
  rel: string;
  title: string;
  x: number;
  y: number;
  vx?: number;
  vy?: number;
  fx?: number | null;
  fy?: number | null;
  index?: number;
  r: number;
  degree: number;
  isolated: boolean;
  group: string | null;
  hue: number | null;
  ring?: number;
  tint?: Tint;
  labelAlpha?: number;
  labelWidth?: number;
  labelFont?: string;
}

export interface Transform {
  k: number;
  x: number;
  y: number;
}

// Whatever the back end sent, as a graph; anything malformed reads as empty.
export function asGraph(v: unknown): GraphData {
  const o = (v ?? {}) as { nodes?: unknown; edges?: unknown };
  const nodes = Array.isArray(o.nodes)
    ? o.nodes.filter((n): n is GraphNodeData => !!n && typeof n.rel === 'string' && typeof n.title === 'string')
    : [];
  const edges = Array.isArray(o.edges)
    ? o.edges.filter((e): e is GraphEdgeData => !!e && typeof e.from === 'string' && typeof e.to === 'string')
    : [];
  return { nodes, edges };
}

// Each unordered pair once, the first occurrence giving the direction.
// Pairs are keyed by numbers, not joined strings: a vault of 200,000
// links would otherwise build and hash twice as many strings.
export function undirectedEdges(edges: GraphEdgeData[]): UEdge[] {
  const ids = new Map<string, number>();
  const id = (rel: string) => {
    let i = ids.get(rel);
    if (i === undefined) ids.set(rel, (i = ids.size));
    return i;
  };
  const from = new Float64Array(edges.length);
  const to = new Float64Array(edges.length);
  edges.forEach((e, i) => {
    from[i] = id(e.from);
    to[i] = id(e.to);
  });
  const n = ids.size;
  const directed = new Set<number>();
  for (let i = 0; i < edges.length; i++) directed.add(from[i] * n + to[i]);
  const seen = new Set<number>();
  const out: UEdge[] = [];
  for (let i = 0; i < edges.length; i++) {
    const a = from[i];
    const b = to[i];
    const k = a < b ? a * n + b : b * n + a;
    if (seen.has(k)) continue;
    seen.add(k);
    const e = edges[i];
    out.push({ from: e.from, to: e.to, mutual: a !== b && directed.has(b * n + a) });
  }
  return out;
}

export function degrees(edges: GraphEdgeData[]): Map<string, number> {
  const d = new Map<string, number>();
  for (const e of edges) {
    d.set(e.from, (d.get(e.from) ?? 0) + 1);
    if (e.to !== e.from) d.set(e.to, (d.get(e.to) ?? 0) + 1);
  }
  return d;
}

export const nodeRadius = (degree: number) => Math.min(3.5 + 2.2 * Math.sqrt(degree), 14);

export function topFolder(rel: string): string | null {
  const at = rel.indexOf('/');
  return at > 0 ? rel.slice(0, at) : null;
}

// The four largest top-level folders get hues 0..3.
export function colourGroups(nodes: GraphNodeData[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const n of nodes) {
    const g = topFolder(n.rel);
    if (g !== null) counts.set(g, (counts.get(g) ?? 0) + 1);
  }
  const sorted = [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  return new Map(sorted.slice(0, 4).map(([g], i) => [g, i]));
}

export function signature(g: GraphData): string {
  return [...g.nodes.map((n) => n.rel), '--', ...g.edges.map((e) => `${e.from}>${e.to}`)].join('\n');
}

export const FULL_LIMIT = 2000;

// The rels to lay out: above the limit and unless all are asked for, the
// largest connected component (plus the unlinked notes when shown).
export function laidOutRels(g: GraphData, showAll: boolean, showIsolated: boolean): Set<string> {
  if (g.nodes.length <= FULL_LIMIT || showAll) return new Set(g.nodes.map((n) => n.rel));
  const index = new Map(g.nodes.map((n, i) => [n.rel, i]));
  const parent = g.nodes.map((_, i) => i);
  const find = (i: number): number => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  const linked = new Set<string>();
  for (const e of g.edges) {
    const a = index.get(e.from);
    const b = index.get(e.to);
    if (a === undefined || b === undefined) continue;
    linked.add(e.from).add(e.to);
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) parent[ra] = rb;
  }
  const size = new Map<number, number>();
  for (let i = 0; i < g.nodes.length; i++) size.set(find(i), (size.get(find(i)) ?? 0) + 1);
  let best = -1;
  let bestSize = 0;
  for (let i = 0; i < g.nodes.length; i++) {
    const s = size.get(find(i))!;
    if (s > bestSize) {
      bestSize = s;
      best = find(i);
    }
  }
  const out = new Set<string>();
  g.nodes.forEach((n, i) => {
    if (find(i) === best || (showIsolated && !linked.has(n.rel))) out.add(n.rel);
  });
  return out;
}

// Layout nodes for the given rels, in the graph's node order.
export function layoutNodes(g: GraphData, rels: Set<string>, grouping: boolean, full: boolean): LayoutNode[] {
  const deg = degrees(g.edges);
  const hues = colourGroups(g.nodes);
  return g.nodes
    .filter((n) => rels.has(n.rel))
    .map((n) => {
      const degree = deg.get(n.rel) ?? 0;
      const group = topFolder(n.rel);
      return {
        rel: n.rel,
        title: n.title,
        x: 0,
        y: 0,
        r: nodeRadius(degree),
        degree,
        isolated: full && degree === 0,
        group: full ? group : null,
        hue: grouping && group !== null ? (hues.get(group) ?? null) : null,
      };
    });
}

// ---- local neighbourhood

export interface Neighbourhood {
  rings: Map<string, number>;
  edges: UEdge[];
  hidden: number;
}

export const SECOND_RING_LIMIT = 60;

export function neighbourhood(g: GraphData, rel: string, depth: 1 | 2): Neighbourhood {
  const adj = new Map<string, Set<string>>();
  const link = (a: string, b: string) => {
    if (!adj.has(a)) adj.set(a, new Set());
    adj.get(a)!.add(b);
  };
  for (const e of g.edges) {
    if (e.from === e.to) continue;
    link(e.from, e.to);
    link(e.to, e.from);
  }
  const rings = new Map<string, number>([[rel, 0]]);
  if (!g.nodes.some((n) => n.rel === rel)) return { rings, edges: [], hidden: 0 };
  const first = [...(adj.get(rel) ?? [])];
  for (const r of first) rings.set(r, 1);
  let hidden = 0;
  if (depth === 2) {
    const second = new Set<string>();
    for (const r of first) for (const s of adj.get(r) ?? []) if (!rings.has(s)) second.add(s);
    const deg = degrees(g.edges);
    const kept = [...second].sort((a, b) => (deg.get(b) ?? 0) - (deg.get(a) ?? 0) || a.localeCompare(b));
    hidden = Math.max(0, kept.length - SECOND_RING_LIMIT);
    for (const r of kept.slice(0, SECOND_RING_LIMIT)) rings.set(r, 2);
  }
  const edges = undirectedEdges(g.edges.filter((e) => rings.has(e.from) && rings.has(e.to) && e.from !== e.to));
  return { rings, edges, hidden };
}

export function localSignature(rel: string, n: Neighbourhood): string {
  const entries = [...n.rings].map(([r, d]) => `${d}:${r}`).sort();
  const edges = n.edges.map((e) => `${e.from}>${e.to}`).sort();
  return [rel, ...entries, '--', ...edges].join('\n');
}

// ---- search

export function searchMatches(nodes: LayoutNode[], query: string): LayoutNode[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const ranked: [LayoutNode, number][] = [];
  for (const n of nodes) {
    const title = n.title.toLowerCase();
    const rank = title.startsWith(q)
      ? 0
      : title.includes(q)
        ? 1
        : n.rel.replace(/\.md$/i, '').toLowerCase().includes(q)
          ? 2
          : -1;
    if (rank >= 0) ranked.push([n, rank]);
  }
  ranked.sort((a, b) => a[1] - b[1] || b[0].degree - a[0].degree || a[0].title.localeCompare(b[0].title));
  return ranked.map(([n]) => n);
}

// The chosen match after a step: from none, forward takes the first and
// back the last; steps wrap around.
export function stepMatch(chosen: number | null, count: number, back: boolean): number | null {
  if (count === 0) return null;
  if (chosen === null) return back ? count - 1 : 0;
  return (chosen + (back ? count - 1 : 1)) % count;
}

// ---- view

export function fitView(
  nodes: LayoutNode[],
  width: number,
  height: number,
  padding: number,
  minZoom: number,
  maxZoom: number,
): Transform {
  if (nodes.length === 0) return { k: 1, x: width / 2, y: height / 2 };
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const n of nodes) {
    x0 = Math.min(x0, n.x - n.r);
    y0 = Math.min(y0, n.y - n.r);
    x1 = Math.max(x1, n.x + n.r);
    y1 = Math.max(y1, n.y + n.r);
  }
  const bw = Math.max(1, x1 - x0);
  const bh = Math.max(1, y1 - y0);
  const k = Math.min(maxZoom, Math.max(minZoom, Math.min((width - 2 * padding) / bw, (height - 2 * padding) / bh)));
  return { k, x: width / 2 - ((x0 + x1) / 2) * k, y: height / 2 - ((y0 + y1) / 2) * k };
}

export function nodeAt(
  nodes: LayoutNode[],
  t: Transform,
  px: number,
  py: number,
  visible: (n: LayoutNode) => boolean,
): LayoutNode | null {
  let best: LayoutNode | null = null;
  let bestD = Infinity;
  for (const n of nodes) {
    if (!visible(n)) continue;
    const d = Math.hypot(n.x * t.k + t.x - px, n.y * t.k + t.y - py);
    if (d < Math.max(n.r + 3, 8) && d < bestD) {
      best = n;
      bestD = d;
    }
  }
  return best;
}

// Zoom about a screen point, the wheel's delta clamped to ±30.
export function zoomAbout(t: Transform, px: number, py: number, delta: number): Transform {
  const d = Math.max(-30, Math.min(30, delta));
  const k = Math.max(0.2, Math.min(4, t.k * Math.exp(-d * 0.01)));
  return { k, x: px - ((px - t.x) / t.k) * k, y: py - ((py - t.y) / t.k) * k };
}

// The pull of each folder group (of two notes or more) toward its centroid.
export function groupForce<N extends { group: string | number | null; x: number; y: number; vx?: number; vy?: number }>(
  nodes: N[],
) {
  const groups = new Map<string | number, N[]>();
  for (const n of nodes) {
    if (n.group === null) continue;
    if (!groups.has(n.group)) groups.set(n.group, []);
    groups.get(n.group)!.push(n);
  }
  const members = [...groups.values()].filter((g) => g.length >= 2);
  return (alpha: number) => {
    for (const g of members) {
      let cx = 0;
      let cy = 0;
      for (const n of g) {
        cx += n.x;
        cy += n.y;
      }
      cx /= g.length;
      cy /= g.length;
      for (const n of g) {
        n.vx = (n.vx ?? 0) + 0.1 * alpha * (cx - n.x);
        n.vy = (n.vy ?? 0) + 0.1 * alpha * (cy - n.y);
      }
    }
  };
}
