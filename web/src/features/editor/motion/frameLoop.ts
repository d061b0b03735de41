// One animation loop of the editor's drawings: a step a frame while the
// step says something still moves. The time step is capped so that a
// stalled tab does not make a shape jump.
const MAX_STEP = 1 / 30;

export class FrameLoop {
  private frame = 0;
  private last = 0;

  /** `step` gets the seconds since the last frame and answers whether to go on. */
  constructor(private readonly step: (dt: number) => boolean) {}

  start(): void {
    if (this.frame) return;
    this.last = performance.now();
    this.frame = requestAnimationFrame(this.tick);
  }

  stop(): void {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  private readonly tick = (now: number) => {
    this.frame = 0;
    const dt = Math.min(MAX_STEP, Math.max(0, (now - this.last) / 1000));
    this.last = now;
    if (this.step(dt)) this.frame = requestAnimationFrame(this.tick);
  };
}
