// The full view's camera: the transform from graph to screen, fitted to
// the layout until the user moves it, moved by the wheel and by drags, and
// flown to a node over 160 ms.
import { fitView, zoomAbout, type LayoutNode, type Transform } from './graphModel';

const FLY_MS = 160;

export class Camera {
  t: Transform = { k: 1, x: 0, y: 0 };
  autoFit = true;
  private fly: { from: Transform; to: Transform; start: number } | null = null;

  reset(): void {
    this.t = { k: 1, x: 0, y: 0 };
    this.autoFit = true;
    this.fly = null;
  }

  get flying(): boolean {
    return this.fly !== null;
  }

  // The user took over: no more fitting, no flight in progress.
  hold(): void {
    this.autoFit = false;
    this.fly = null;
  }

  // Advances a flight with an ease-out cubic; true while it goes on.
  step(now: number): boolean {
    if (!this.fly) return false;
    const p = Math.min(1, (now - this.fly.start) / FLY_MS);
    const q = 1 - (1 - p) ** 3;
    const { from, to } = this.fly;
    this.t = { k: from.k + (to.k - from.k) * q, x: from.x + (to.x - from.x) * q, y: from.y + (to.y - from.y) * q };
    if (p >= 1) this.fly = null;
    return this.fly !== null;
  }

  fit(nodes: LayoutNode[], width: number, height: number): void {
    if (this.autoFit) this.t = fitView(nodes, width, height, 64, 0.2, 1.5);
  }

  // Wheel deltas in pixels: zoom about (px, py) with `zoom`, else a pan.
  wheel(dx: number, dy: number, zoom: boolean, px: number, py: number): void {
    this.hold();
    this.t = zoom ? zoomAbout(this.t, px, py, dy) : { ...this.t, x: this.t.x - dx, y: this.t.y - dy };
  }

  moveTo(x: number, y: number): void {
    this.t = { ...this.t, x, y };
  }

  toGraph(x: number, y: number): { x: number; y: number } {
    return { x: (x - this.t.x) / this.t.k, y: (y - this.t.y) / this.t.k };
  }

  // Centres a node at a scale of at least 1.2, at once or in flight.
  flyTo(node: LayoutNode, width: number, height: number, now: number, atOnce: boolean): void {
    this.autoFit = false;
    const k = Math.min(4, Math.max(this.t.k, 1.2));
    const to = { k, x: width / 2 - node.x * k, y: height / 2 - node.y * k };
    if (atOnce) {
      this.t = to;
      this.fly = null;
    } else this.fly = { from: this.t, to, start: now };
  }
}
