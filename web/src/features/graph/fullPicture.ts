// The full view's pictures, frame by frame: drawn afresh when the layout,
// the look or the colours change, and between pictures the last one moved
// and scaled to the camera, so that panning and zooming cost a copy and a
// large vault is drawn afresh only once the view rests.
import type { Camera } from './camera';
import { drawFrame, type LabelBox, nodeVisible, readPalette, sizeCanvas, StillPicture } from './draw';
import type { LayoutNode, UEdge } from './graphModel';

// How long a pan or zoom must rest before the picture is drawn afresh.
const REST_MS = 150;
// While laying out, a picture costing d ms is drawn again after DRAW_SHARE × d.
const DRAW_SHARE = 4;

export interface Scene {
  nodes: LayoutNode[];
  edges: UEdge[];
  byRel: Map<string, LayoutNode>;
  camera: Camera;
  hovered: string | null;
  focus: string | null;
  query: string;
  matches: Set<string> | null;
  showIsolated: boolean;
  grouping: boolean;
  // The layout still moves; a node is held; positions came since the last picture.
  running: boolean;
  holding: boolean;
  fresh: boolean;
}

export class FullPicture {
  // The boxes of the labels last drawn, and how many pictures were drawn.
  readonly labels: LabelBox[] = [];
  pictures = 0;
  width = 0;
  height = 0;
  private readonly still = new StillPicture();
  private drawn = { at: 0, cost: 0 };
  private easing = false;
  private restTimer = 0;
  private restDue = false;

  constructor(private readonly request: () => void) {}

  // One frame; true while more frames are wanted.
  frame(el: HTMLCanvasElement, scene: Scene, dt: number): boolean {
    const sized = sizeCanvas(el);
    if (!sized) return false;
    this.width = sized.width;
    this.height = sized.height;
    const now = performance.now();
    const { camera } = scene;
    const flying = camera.step(now);
    const look = `${scene.hovered}|${scene.focus}|${scene.query}|${scene.showIsolated}|${scene.grouping}`;
    // While the layout runs, a picture that takes long to draw is drawn
    // only now and then, the last one standing in between (as it is while
    // the camera follows the layout, else moved to the camera); a held
    // node is drawn where the pointer is, whatever it costs.
    if (scene.running && !scene.holding && now - this.drawn.at < DRAW_SHARE * this.drawn.cost) {
      if (!camera.autoFit) this.still.shift(el, sized.ctx, look, camera.t);
      return true;
    }
    if (camera.autoFit)
      camera.fit(
        scene.nodes.filter((n) => nodeVisible(n, scene.showIsolated)),
        sized.width,
        sized.height,
      );
    // Only the camera moved: the last picture moved, drawn afresh once the view rests.
    if (!scene.fresh && !this.easing && !flying && !this.restDue && this.still.shift(el, sized.ctx, look, camera.t)) {
      window.clearTimeout(this.restTimer);
      this.restTimer = window.setTimeout(() => {
        this.restDue = true;
        this.request();
      }, REST_MS);
      return false;
    }
    this.restDue = false;
    scene.fresh = false;
    const start = performance.now();
    this.easing = drawFrame(sized.ctx, {
      nodes: scene.nodes,
      edges: scene.edges,
      byRel: scene.byRel,
      t: camera.t,
      width: sized.width,
      height: sized.height,
      hovered: scene.hovered,
      focus: scene.focus,
      matches: scene.matches,
      showIsolated: scene.showIsolated,
      hulls: scene.grouping,
      alwaysLabelled: null,
      palette: readPalette(el),
      dt,
      labelsOut: this.labels,
    });
    this.still.keep(el, look, camera.t);
    this.pictures++;
    this.drawn = { at: performance.now(), cost: performance.now() - start };
    return scene.running || this.easing || flying;
  }

  cancel(): void {
    window.clearTimeout(this.restTimer);
  }
}
