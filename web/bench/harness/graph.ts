// The reference for the link graph's settle figures: d3-force as its own
// documentation would have it (the program's d3-force version, its own
// timer, one tick per animation frame), with the program's forces, drawing
// every link and dot on a canvas at each tick. Not part of the program.
import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation } from 'd3-force';

interface Graph {
  nodes: { rel: string }[];
  edges: { from: string; to: string }[];
}

interface BareNode {
  rel: string;
  r: number;
  x?: number;
  y?: number;
}

declare global {
  interface Window {
    bareGraph: { run(g: Graph): Promise<{ settleMs: number; frames: number[] }> };
  }
}

window.bareGraph = {
  run(g) {
    const canvas = document.getElementById('c') as HTMLCanvasElement;
    const dpr = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    canvas.width = Math.round(width * dpr);
    canvas.height = Math.round(height * dpr);
    const ctx = canvas.getContext('2d')!;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const degree = new Map<string, number>();
    for (const e of g.edges) {
      degree.set(e.from, (degree.get(e.from) ?? 0) + 1);
      if (e.to !== e.from) degree.set(e.to, (degree.get(e.to) ?? 0) + 1);
    }
    const nodes: BareNode[] = g.nodes.map((n) => ({
      rel: n.rel,
      r: Math.min(3.5 + 2.2 * Math.sqrt(degree.get(n.rel) ?? 0), 14),
    }));
    const seen = new Set<string>();
    const links: { source: string; target: string }[] = [];
    for (const e of g.edges) {
      const key = e.from < e.to ? `${e.from}\n${e.to}` : `${e.to}\n${e.from}`;
      if (seen.has(key)) continue;
      seen.add(key);
      links.push({ source: e.from, target: e.to });
    }
    const start = performance.now();
    const frames: number[] = [];
    let last = start;
    return new Promise((done) => {
      const sim = forceSimulation(nodes)
        .force(
          'link',
          forceLink<BareNode, { source: string; target: string }>(links)
            .id((n) => n.rel)
            .distance(70)
            .strength(0.4),
        )
        .force('charge', forceManyBody().strength(-140))
        .force('center', forceCenter(width / 2, height / 2))
        .force(
          'collide',
          forceCollide<BareNode>((n) => n.r + 4),
        );
      const draw = () => {
        const now = performance.now();
        frames.push(now - last);
        last = now;
        ctx.clearRect(0, 0, width, height);
        ctx.save();
        ctx.translate(width / 2, height / 2);
        ctx.scale(0.2, 0.2);
        ctx.translate(-width / 2, -height / 2);
        ctx.beginPath();
        for (const l of links as unknown as { source: BareNode; target: BareNode }[]) {
          ctx.moveTo(l.source.x!, l.source.y!);
          ctx.lineTo(l.target.x!, l.target.y!);
        }
        ctx.strokeStyle = '#e3e3e0';
        ctx.lineWidth = 5;
        ctx.stroke();
        ctx.beginPath();
        for (const n of nodes) {
          ctx.moveTo(n.x! + n.r * 5, n.y!);
          ctx.arc(n.x!, n.y!, n.r * 5, 0, Math.PI * 2);
        }
        ctx.fillStyle = '#6e6e6a';
        ctx.fill();
        ctx.restore();
      };
      sim.on('tick', draw).on('end', () => done({ settleMs: performance.now() - start, frames }));
    });
  },
};
document.body.dataset.ready = 'yes';
