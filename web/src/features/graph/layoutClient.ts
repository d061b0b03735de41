// The page's side of the full view's layout: a worker runs it and posts
// positions; where no worker starts, the same loop runs here, in slices
// short enough to leave the frames to the page.
import { type FromLayout, type LayoutInput, LayoutLoop, type ToLayout } from './simulation';

export class LayoutClient {
  private worker: Worker | null = null;
  private inline: LayoutLoop | null = null;
  private id = 0;
  private last: LayoutInput | null = null;

  constructor(private readonly onPositions: (xy: Float32Array, running: boolean) => void) {
    try {
      this.worker = new Worker(new URL('./simulation.worker.ts', import.meta.url), { type: 'module' });
      this.worker.onmessage = (ev: MessageEvent<FromLayout>) => this.receive(ev.data);
      // A worker whose script does not load says so only here.
      this.worker.onerror = (ev) => {
        ev.preventDefault();
        this.fallBack();
      };
    } catch {
      this.fallBack();
    }
  }

  /** Whether the layout runs in its worker rather than on the page. */
  get inWorker(): boolean {
    return this.worker !== null;
  }

  private fallBack(): void {
    this.worker?.terminate();
    this.worker = null;
    if (this.inline) return;
    this.inline = new LayoutLoop((m) => this.receive(m), 8);
    if (this.last) this.inline.handle({ type: 'start', id: this.id, input: this.last });
  }

  private send(m: ToLayout): void {
    if (this.worker) this.worker.postMessage(m);
    else this.inline?.handle(m);
  }

  private receive(m: FromLayout): void {
    if (m.id === this.id) this.onPositions(m.xy, m.running);
  }

  start(input: LayoutInput): void {
    this.id++;
    this.last = input;
    this.send({ type: 'start', id: this.id, input });
  }

  pin(index: number, x: number, y: number): void {
    this.send({ type: 'pin', id: this.id, index, x, y });
  }

  release(index: number): void {
    this.send({ type: 'release', id: this.id, index });
  }

  stop(): void {
    this.id++;
    this.last = null;
    this.send({ type: 'stop' });
  }

  dispose(): void {
    this.stop();
    this.worker?.terminate();
    this.worker = null;
  }
}
