// The full view's force layout over plain numbers, so that it runs in a
// worker and hands its positions back as one Float32Array: d3-force with
// the view's forces, stepped in slices of time between messages.
import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation, type Simulation } from 'd3-force';
import { FULL_LIMIT, groupForce } from './graphModel';

export interface LayoutInput {
  // Per node: radius, folder group (-1 for none) and starting position.
  radii: Float32Array;
  groups: Int32Array;
  x: Float32Array;
  y: Float32Array;
  // Pairs of node indexes, one pair a link.
  links: Uint32Array;
  width: number;
  height: number;
  grouping: boolean;
}

export type ToLayout =
  | { type: 'start'; id: number; input: LayoutInput }
  | { type: 'pin'; id: number; index: number; x: number; y: number }
  | { type: 'release'; id: number; index: number }
  | { type: 'stop' };

// Positions as x, y pairs in node order; `running` is false once settled.
export type FromLayout = { type: 'positions'; id: number; xy: Float32Array; running: boolean };

// How fast a layout of n nodes cools and how coarsely it sums the charge.
// Up to the full view's limit, d3-force's own 300 ticks and theta; above
// it a tick costs ever more (a quarter of a second at 10,000 notes and
// 200,000 links), so the layout settles in fewer ticks the more nodes it
// has (90 at 10,000) and groups far nodes into one sooner.
export function cooling(n: number): { ticks: number; alphaDecay: number; theta: number } {
  const ticks = n <= FULL_LIMIT ? 300 : Math.max(60, Math.round(300 * (FULL_LIMIT / n) ** 0.75));
  // alpha falls from 1 to d3-force's alphaMin of 0.001 in `ticks` steps.
  return { ticks, alphaDecay: 1 - Math.pow(0.001, 1 / ticks), theta: n <= FULL_LIMIT ? 0.9 : 1.2 };
}

interface SimNode {
  index?: number;
  x: number;
  y: number;
  vx?: number;
  vy?: number;
  fx?: number | null;
  fy?: number | null;
  r: number;
  group: number | null;
}

export class Layout {
  private readonly nodes: SimNode[];
  private readonly sim: Simulation<SimNode, undefined>;
  private pinned = 0;
  settledOnce = false;

  constructor(input: LayoutInput) {
    const { radii, groups, x, y, links, width, height } = input;
    this.nodes = Array.from(radii, (r, i) => ({ x: x[i], y: y[i], r, group: groups[i] < 0 ? null : groups[i] }));
    const pace = cooling(radii.length);
    const pairs: { source: number; target: number }[] = [];
    for (let i = 0; i + 1 < links.length; i += 2) pairs.push({ source: links[i], target: links[i + 1] });
    this.sim = forceSimulation<SimNode>(this.nodes)
      .stop()
      .alphaDecay(pace.alphaDecay)
      .force('link', forceLink<SimNode, { source: number; target: number }>(pairs).distance(70).strength(0.4))
      .force('charge', forceManyBody<SimNode>().strength(-140).theta(pace.theta))
      .force('center', forceCenter(width / 2, height / 2))
      .force(
        'collide',
        forceCollide<SimNode>((n) => n.r + 4),
      );
    if (input.grouping) this.sim.force('group', groupForce(this.nodes));
  }

  get running(): boolean {
    return this.sim.alpha() > this.sim.alphaMin();
  }

  // Once settled, or while a node is held, the layout moves at two ticks a
  // frame, as fast as the eye follows a dragged node's neighbours.
  get paced(): boolean {
    return this.settledOnce || this.pinned > 0;
  }

  // Ticks while running, for up to `budgetMs` and at most `cap` ticks.
  step(budgetMs: number, cap: number): boolean {
    const start = performance.now();
    for (let n = 0; n < cap && this.running && (n === 0 || performance.now() - start < budgetMs); n++) this.sim.tick();
    if (!this.running) this.settledOnce = true;
    return this.running;
  }

  positions(): Float32Array {
    const xy = new Float32Array(this.nodes.length * 2);
    this.nodes.forEach((n, i) => {
      xy[2 * i] = n.x;
      xy[2 * i + 1] = n.y;
    });
    return xy;
  }

  pin(index: number, x: number, y: number): void {
    const n = this.nodes[index];
    if (!n) return;
    if (n.fx === undefined || n.fx === null) {
      this.pinned++;
      this.sim.alphaTarget(0.3);
      if (this.sim.alpha() < 0.3) this.sim.alpha(0.3);
    }
    n.fx = x;
    n.fy = y;
  }

  release(index: number): void {
    const n = this.nodes[index];
    if (!n || n.fx === undefined || n.fx === null) return;
    n.fx = null;
    n.fy = null;
    this.pinned--;
    if (this.pinned === 0) this.sim.alphaTarget(0);
  }
}

const FRAME_MS = 16;

// Runs a layout between messages: ticks in slices of `budgetMs` as fast as
// they come until it settles, then at most two ticks a frame.
export class LayoutLoop {
  private layout: Layout | null = null;
  private id = 0;
  private gen = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly channel = typeof MessageChannel === 'undefined' ? null : new MessageChannel();
  private wanted = -1;

  constructor(
    private readonly post: (m: FromLayout) => void,
    private readonly budgetMs: number,
  ) {
    // A message turn yields to incoming messages without the clamping of
    // nested timeouts.
    if (this.channel)
      this.channel.port1.onmessage = () => {
        if (this.wanted === this.gen) this.run();
      };
  }

  handle(m: ToLayout): void {
    if (m.type === 'start') {
      this.id = m.id;
      this.layout = new Layout(m.input);
      this.send();
      this.wake();
      return;
    }
    if (m.type === 'stop') {
      this.layout = null;
      this.gen++;
      clearTimeout(this.timer);
      return;
    }
    if (!this.layout || m.id !== this.id) return;
    if (m.type === 'pin') this.layout.pin(m.index, m.x, m.y);
    else this.layout.release(m.index);
    this.wake();
  }

  private wake(): void {
    this.gen++;
    clearTimeout(this.timer);
    this.later(this.layout?.paced ? FRAME_MS : 0);
  }

  private later(ms: number): void {
    const gen = this.gen;
    if (ms === 0 && this.channel) {
      this.wanted = gen;
      this.channel.port2.postMessage(0);
    } else
      this.timer = setTimeout(() => {
        if (gen === this.gen) this.run();
      }, ms);
  }

  private run(): void {
    const layout = this.layout;
    if (!layout) return;
    const paced = layout.paced;
    const running = paced ? layout.step(Infinity, 2) : layout.step(this.budgetMs, Infinity);
    this.send();
    if (running) this.later(layout.paced ? FRAME_MS : 0);
  }

  private send(): void {
    if (this.layout)
      this.post({ type: 'positions', id: this.id, xy: this.layout.positions(), running: this.layout.running });
  }
}
