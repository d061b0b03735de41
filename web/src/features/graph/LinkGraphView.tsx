// The vault's link graph as a view of its own: laid out by d3-force in a
// worker, panned, zoomed and searched, a click opens the note. This is the
// glue: the layout (simulation.ts, layoutClient.ts), the camera
// (camera.ts), the pictures (fullPicture.ts, draw.ts) and the toolbar
// (GraphToolbar.tsx) meet here with the pointer and the keys.
import { useEffect, useMemo, useRef, useState } from 'react';
import { prefersReducedMotion } from '../../components/motion';
import type { NoteRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { Camera } from './camera';
import { nodeVisible, Painter } from './draw';
import { FullPicture, type Scene } from './fullPicture';
import { GraphCounts, GraphToolbar } from './GraphToolbar';
import {
  FULL_LIMIT,
  laidOutRels,
  layoutNodes,
  nodeAt,
  searchMatches,
  stepMatch,
  undirectedEdges,
  type GraphData,
  type LayoutNode,
  type UEdge,
} from './graphModel';
import { LayoutClient } from './layoutClient';
import { readGrouping, registerProbe, writeGrouping } from './prefs';
import type { LayoutInput } from './simulation';
import { useLinkGraph } from './useLinkGraph';

export function openGraphNote(rel: string): void {
  const note: NoteRef = { kind: 'vault', rel };
  useVaultStore.getState().setView({ type: 'note', note });
  useTabStore.getState().requestScrollTop(note);
}

interface Laid {
  nodes: LayoutNode[];
  edges: UEdge[];
  byRel: Map<string, LayoutNode>;
  index: Map<string, number>;
}

function lay(graph: GraphData, links: UEdge[], showAll: boolean, showIsolated: boolean, grouping: boolean): Laid {
  const nodes = layoutNodes(graph, laidOutRels(graph, showAll, showIsolated), grouping, true);
  const byRel = new Map(nodes.map((n) => [n.rel, n]));
  const edges = links.filter((u) => byRel.has(u.from) && byRel.has(u.to));
  return { nodes, edges, byRel, index: new Map(nodes.map((n, i) => [n.rel, i])) };
}

// The starting positions: a circle about the canvas's centre; above the
// full-view limit d3-force's own spiral, since a circle would stack
// thousands of nodes on each other and the collision force would spend
// its first ticks on the pile.
function layoutInput(laid: Laid, w: number, h: number, grouping: boolean): LayoutInput {
  const { nodes } = laid;
  const count = nodes.length;
  const radius = 0.35 * Math.min(w, h);
  const spiral = Math.PI * (3 - Math.sqrt(5));
  nodes.forEach((n, i) => {
    if (count > FULL_LIMIT) {
      const r = 10 * Math.sqrt(0.5 + i);
      n.x = w / 2 + r * Math.cos(i * spiral);
      n.y = h / 2 + r * Math.sin(i * spiral);
    } else {
      const a = (2 * Math.PI * i) / Math.max(1, count);
      n.x = w / 2 + radius * Math.cos(a);
      n.y = h / 2 + radius * Math.sin(a);
    }
  });
  const groupIds = new Map<string, number>();
  const links = new Uint32Array(laid.edges.length * 2);
  laid.edges.forEach((e, i) => {
    links[2 * i] = laid.index.get(e.from)!;
    links[2 * i + 1] = laid.index.get(e.to)!;
  });
  return {
    radii: Float32Array.from(nodes, (n) => n.r),
    groups: Int32Array.from(nodes, (n) => {
      if (n.group === null) return -1;
      if (!groupIds.has(n.group)) groupIds.set(n.group, groupIds.size);
      return groupIds.get(n.group)!;
    }),
    x: Float32Array.from(nodes, (n) => n.x),
    y: Float32Array.from(nodes, (n) => n.y),
    links,
    width: w,
    height: h,
    grouping,
  };
}

interface Drag {
  node: LayoutNode | null;
  x0: number;
  y0: number;
  dx: number;
  dy: number;
  moved: boolean;
  tx: number;
  ty: number;
}

// What lives as long as the view: the scene drawn, its camera, the
// pictures, the painter and the layout's client.
class Controller {
  readonly camera = new Camera();
  readonly scene: Scene = {
    nodes: [],
    edges: [],
    byRel: new Map(),
    camera: this.camera,
    hovered: null,
    focus: null,
    query: '',
    matches: null,
    showIsolated: false,
    grouping: true,
    running: false,
    holding: false,
    fresh: false,
  };
  index = new Map<string, number>();
  drag: Drag | null = null;
  readonly picture = new FullPicture(() => this.redraw());
  readonly painter = new Painter((dt) => (this.canvas ? this.picture.frame(this.canvas, this.scene, dt) : false));
  client: LayoutClient | null = null;

  constructor(private readonly canvasRef: { readonly current: HTMLCanvasElement | null }) {}

  get canvas(): HTMLCanvasElement | null {
    return this.canvasRef.current;
  }

  redraw(): void {
    this.painter.request();
  }

  start(laid: Laid, grouping: boolean): void {
    const el = this.canvas;
    const input = layoutInput(laid, el?.clientWidth || 800, el?.clientHeight || 600, grouping);
    Object.assign(this.scene, { nodes: laid.nodes, edges: laid.edges, byRel: laid.byRel, running: true, fresh: true });
    this.index = laid.index;
    this.camera.reset();
    this.client ??= new LayoutClient((xy, running) => this.positions(xy, running));
    this.client.start(input);
    this.redraw();
  }

  private positions(xy: Float32Array, running: boolean): void {
    const nodes = this.scene.nodes;
    const held = this.drag?.moved ? this.drag.node : null;
    for (let i = 0; i < nodes.length && 2 * i + 1 < xy.length; i++) {
      if (nodes[i] === held) continue;
      nodes[i].x = xy[2 * i];
      nodes[i].y = xy[2 * i + 1];
    }
    this.scene.running = running;
    this.scene.fresh = true;
    this.redraw();
  }

  stopLayout(): void {
    this.client?.stop();
  }

  pin(node: LayoutNode, x: number, y: number): void {
    node.x = x;
    node.y = y;
    this.scene.fresh = true;
    const i = this.index.get(node.rel);
    if (i !== undefined) this.client?.pin(i, x, y);
  }

  release(node: LayoutNode): void {
    const i = this.index.get(node.rel);
    if (i !== undefined) this.client?.release(i);
  }

  visible = (n: LayoutNode) => nodeVisible(n, this.scene.showIsolated);

  dispose(): void {
    this.painter.cancel();
    this.picture.cancel();
    this.client?.dispose();
    this.client = null;
  }
}

export function LinkGraphView({ active }: { active: boolean }) {
  const t = useT();
  const focusRel = useVaultStore((s) => s.recentNotes[0] ?? null);
  const { graph, failed } = useLinkGraph(active);
  const [grouping, setGrouping] = useState(readGrouping);
  const [showIsolated, setShowIsolated] = useState(false);
  const [showAll, setShowAll] = useState(false);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<number | null>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const field = useRef<HTMLInputElement | null>(null);
  const ctl = useRef<Controller | null>(null);
  ctl.current ??= new Controller(canvas);

  const big = (graph?.nodes.length ?? 0) > FULL_LIMIT;
  const links = useMemo(() => (graph ? undirectedEdges(graph.edges) : []), [graph]);
  const hasIsolated = useMemo(() => {
    if (!graph) return false;
    const linked = new Set<string>();
    for (const e of graph.edges) linked.add(e.from).add(e.to);
    return graph.nodes.some((n) => !linked.has(n.rel));
  }, [graph]);

  // A new layout for a new graph or a change of what is laid out; the
  // toggles change what is laid out only above the limit.
  const layAll = big && showAll;
  const layIsolated = big && showIsolated;
  const laid = useMemo(
    () => (graph ? lay(graph, links, layAll, layIsolated, grouping) : null),
    [graph, links, layAll, layIsolated, grouping],
  );
  useEffect(() => {
    const c = ctl.current!;
    if (!laid) return;
    c.start(laid, grouping);
    setChosen(null);
    return () => c.stopLayout();
  }, [laid, grouping]);

  const matches = useMemo(
    () =>
      searchMatches(
        (laid?.nodes ?? []).filter((n) => nodeVisible(n, showIsolated)),
        query,
      ),
    [laid, query, showIsolated],
  );
  useEffect(() => {
    const c = ctl.current!;
    Object.assign(c.scene, {
      showIsolated,
      focus: focusRel,
      query: query.trim(),
      matches: query.trim() ? new Set(matches.map((m) => m.rel)) : null,
      grouping,
    });
    c.redraw();
  });

  useEffect(() => {
    const c = ctl.current!;
    if (!active) {
      c.painter.cancel();
      c.picture.cancel();
      return;
    }
    c.redraw();
    const raf = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(raf);
  }, [active]);
  useEffect(() => {
    const c = ctl.current!;
    return () => c.dispose();
  }, []);

  // The canvas is new on return from the failure text.
  useEffect(() => {
    const el = canvas.current;
    const c = ctl.current!;
    if (failed || !el) return;
    const observer = new ResizeObserver(() => c.redraw());
    observer.observe(el);
    // Wheel: zoom with Command or Control, else pan; never the page's scroll.
    const onWheel = (ev: WheelEvent) => {
      ev.preventDefault();
      const unit = ev.deltaMode === 1 ? 16 : 1;
      const box = el.getBoundingClientRect();
      c.camera.wheel(
        ev.deltaX * unit,
        ev.deltaY * unit,
        ev.metaKey || ev.ctrlKey,
        ev.clientX - box.left,
        ev.clientY - box.top,
      );
      c.redraw();
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    const unregister = registerProbe('full', () => {
      const { scene, camera } = c;
      const k = camera.t;
      return {
        settled: !scene.running && !camera.flying,
        nodes: scene.nodes
          .filter(c.visible)
          .map((n) => ({ rel: n.rel, x: n.x * k.k + k.x, y: n.y * k.k + k.y, r: n.r })),
        labels: c.picture.labels,
        pictures: c.picture.pictures,
        inWorker: c.client?.inWorker ?? false,
      };
    });
    return () => {
      observer.disconnect();
      el.removeEventListener('wheel', onWheel);
      unregister();
    };
  }, [failed]);

  const local = (ev: React.PointerEvent) => {
    const box = canvas.current!.getBoundingClientRect();
    return { x: ev.clientX - box.left, y: ev.clientY - box.top };
  };
  const hit = (x: number, y: number) => {
    const c = ctl.current!;
    return nodeAt(c.scene.nodes, c.camera.t, x, y, c.visible);
  };
  const setCursor = (cursor: string) => {
    if (canvas.current) canvas.current.style.cursor = cursor;
  };

  const onPointerDown = (ev: React.PointerEvent<HTMLCanvasElement>) => {
    if (ev.button !== 0) return;
    ev.currentTarget.setPointerCapture(ev.pointerId);
    const { x, y } = local(ev);
    const c = ctl.current!;
    const node = hit(x, y);
    const at = c.camera.toGraph(x, y);
    c.drag = {
      node,
      x0: x,
      y0: y,
      dx: node ? node.x - at.x : 0,
      dy: node ? node.y - at.y : 0,
      moved: false,
      tx: c.camera.t.x,
      ty: c.camera.t.y,
    };
  };
  const onPointerMove = (ev: React.PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = local(ev);
    const c = ctl.current!;
    const d = c.drag;
    if (!d) {
      const node = hit(x, y);
      setCursor(node ? 'pointer' : 'grab');
      if ((node?.rel ?? null) !== c.scene.hovered) {
        c.scene.hovered = node?.rel ?? null;
        c.redraw();
      }
      return;
    }
    if (!d.moved && Math.hypot(x - d.x0, y - d.y0) < 4) return;
    if (!d.moved) {
      d.moved = true;
      c.camera.hold();
      c.scene.holding = d.node !== null;
    }
    setCursor('grabbing');
    if (d.node) {
      const at = c.camera.toGraph(x, y);
      c.pin(d.node, at.x + d.dx, at.y + d.dy);
    } else c.camera.moveTo(d.tx + x - d.x0, d.ty + y - d.y0);
    c.redraw();
  };
  const onPointerUp = () => {
    const c = ctl.current!;
    const d = c.drag;
    c.drag = null;
    c.scene.holding = false;
    if (!d) return;
    if (d.node) {
      if (d.moved) c.release(d.node);
      else openGraphNote(d.node.rel);
    }
    setCursor('grab');
    c.redraw();
  };

  const goTo = (index: number | null) => {
    setChosen(index);
    if (index === null) return;
    const node = matches[index];
    const c = ctl.current!;
    c.scene.hovered = node.rel;
    c.camera.flyTo(node, c.picture.width, c.picture.height, performance.now(), prefersReducedMotion());
    c.redraw();
  };

  const onFieldKey = (ev: React.KeyboardEvent<HTMLInputElement>) => {
    if (ev.key === 'Enter' && (ev.metaKey || ev.ctrlKey)) {
      ev.preventDefault();
      const node = matches[chosen ?? 0];
      if (node) openGraphNote(node.rel);
    } else if (ev.key === 'Enter' || ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      goTo(stepMatch(chosen, matches.length, ev.key === 'ArrowUp' || (ev.key === 'Enter' && ev.shiftKey)));
    } else if (ev.key === 'Escape' && query) {
      ev.preventDefault();
      ev.stopPropagation();
      setQuery('');
      setChosen(null);
    }
  };

  const counter = !query.trim()
    ? null
    : matches.length === 0
      ? t('graph.noMatches')
      : chosen === null
        ? String(matches.length)
        : `${chosen + 1} / ${matches.length}`;

  return (
    <div className="relative flex h-full min-h-0 flex-col" data-testid="shown-view" data-view="graph">
      {failed ? (
        <p className="m-auto text-[13px] text-muted" data-testid="graph-failed">
          {t('graph.loadFailed')}
        </p>
      ) : (
        <canvas
          ref={canvas}
          aria-label={t('graph.aria')}
          data-testid="graph-canvas"
          className="absolute inset-0 h-full w-full touch-none"
          style={{ cursor: 'grab' }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
          onPointerLeave={() => {
            const c = ctl.current!;
            if (c.drag) return;
            c.scene.hovered = null;
            c.redraw();
          }}
        />
      )}
      <GraphToolbar
        field={field}
        query={query}
        counter={counter}
        onQuery={(q) => {
          setQuery(q);
          setChosen(null);
        }}
        onFieldKey={onFieldKey}
        hasNodes={!!graph && graph.nodes.length > 0}
        grouping={grouping}
        onGrouping={() => {
          writeGrouping(!grouping);
          setGrouping(!grouping);
        }}
        showIsolated={hasIsolated ? showIsolated : null}
        onShowIsolated={() => setShowIsolated(!showIsolated)}
        showAll={big ? showAll : null}
        onShowAll={() => setShowAll(!showAll)}
      />
      {graph && <GraphCounts notes={graph.nodes.length} links={links.length} />}
    </div>
  );
}
