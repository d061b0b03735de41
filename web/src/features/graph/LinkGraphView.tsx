// The vault's link graph as a view of its own: laid out with d3-force over
// animation frames, panned, zoomed and searched, a click opens the note.
import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation, type Simulation } from 'd3-force';
import { useEffect, useMemo, useRef, useState } from 'react';
import { prefersReducedMotion } from '../../components/motion';
import { commandClient } from '../../ipc/commands';
import type { NoteRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { drawFrame, type LabelBox, nodeVisible, Painter, readPalette, sizeCanvas, StillPicture } from './draw';
import {
  asGraph,
  groupForce,
  fitView,
  FULL_LIMIT,
  laidOutRels,
  layoutNodes,
  nodeAt,
  searchMatches,
  signature,
  stepMatch,
  undirectedEdges,
  zoomAbout,
  type GraphData,
  type LayoutNode,
  type Transform,
  type UEdge,
} from './graphModel';
import { readGrouping, registerProbe, writeGrouping } from './prefs';

// How long a pan must rest before the picture is drawn afresh.
const PAN_REST_MS = 150;
// While laying out, a picture costing d ms is drawn again after DRAW_SHARE × d.
const DRAW_SHARE = 4;

interface Engine {
  nodes: LayoutNode[];
  edges: UEdge[];
  byRel: Map<string, LayoutNode>;
  sim: Simulation<LayoutNode, undefined> | null;
  t: Transform;
  autoFit: boolean;
  settledOnce: boolean;
  settled: boolean;
  hovered: string | null;
  drag: {
    node: LayoutNode | null;
    x0: number;
    y0: number;
    dx: number;
    dy: number;
    moved: boolean;
    tx: number;
    ty: number;
  } | null;
  fly: { from: Transform; to: Transform; start: number } | null;
  width: number;
  height: number;
}

export function openGraphNote(rel: string): void {
  const note: NoteRef = { kind: 'vault', rel };
  useVaultStore.getState().setView({ type: 'note', note });
  useTabStore.getState().requestScrollTop(note);
}

export function LinkGraphView({ active }: { active: boolean }) {
  const t = useT();
  const vaultVersion = useVaultStore((s) => s.vaultVersion);
  const focusRel = useVaultStore((s) => s.recentNotes[0] ?? null);
  const [graph, setGraph] = useState<GraphData | null>(null);
  const [failed, setFailed] = useState(false);
  const [grouping, setGrouping] = useState(readGrouping);
  const [showIsolated, setShowIsolated] = useState(false);
  const [showAll, setShowAll] = useState(false);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<number | null>(null);
  // Raised with every new layout, whose nodes the matches are taken from.
  const [laidOut, setLaidOut] = useState(0);
  const sig = useRef('');
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const field = useRef<HTMLInputElement | null>(null);
  const engine = useRef<Engine>({
    nodes: [],
    edges: [],
    byRel: new Map(),
    sim: null,
    t: { k: 1, x: 0, y: 0 },
    autoFit: true,
    settledOnce: false,
    settled: false,
    hovered: null,
    drag: null,
    fly: null,
    width: 0,
    height: 0,
  });
  const shown = useRef({ showIsolated, focusRel, query: '', matches: null as Set<string> | null });
  const still = useRef(new StillPicture());
  // When the last picture was drawn and what it cost.
  const drawn = useRef({ at: 0, cost: 0 });
  const drawnLabels = useRef<LabelBox[]>([]);
  const restTimer = useRef(0);
  const restDue = useRef(false);
  const painter = useRef<Painter | null>(null);

  // Loading: when shown and whenever the vault changes; the same graph is
  // not laid out again.
  useEffect(() => {
    if (!active) return;
    let live = true;
    commandClient.linkGraph().then(
      (v) => {
        if (!live) return;
        const g = asGraph(v);
        setFailed(false);
        const s = signature(g);
        if (s === sig.current) return;
        sig.current = s;
        setGraph(g);
      },
      () => {
        if (live && !sig.current) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [active, vaultVersion]);

  const big = (graph?.nodes.length ?? 0) > FULL_LIMIT;
  const linkCount = useMemo(() => (graph ? undirectedEdges(graph.edges).length : 0), [graph]);
  const hasIsolated = useMemo(() => {
    if (!graph) return false;
    const linked = new Set(graph.edges.flatMap((e) => [e.from, e.to]));
    return graph.nodes.some((n) => !linked.has(n.rel));
  }, [graph]);

  const frame = (dt: number): boolean => {
    const e = engine.current;
    const el = canvas.current;
    if (!el) return false;
    const sized = sizeCanvas(el);
    if (!sized) return false;
    e.width = sized.width;
    e.height = sized.height;
    let running = false;
    const sim = e.sim;
    if (sim && sim.alpha() > sim.alphaMin()) {
      const start = performance.now();
      const cap = e.settledOnce || e.drag?.node ? 2 : Infinity;
      for (let n = 0; n < cap && sim.alpha() > sim.alphaMin() && performance.now() - start < 10; n++) sim.tick();
      if (sim.alpha() > sim.alphaMin()) running = true;
      else e.settledOnce = true;
    }
    e.settled = !running;
    if (e.fly) {
      const p = Math.min(1, (performance.now() - e.fly.start) / 160);
      const q = 1 - (1 - p) ** 3;
      const { from, to } = e.fly;
      e.t = { k: from.k + (to.k - from.k) * q, x: from.x + (to.x - from.x) * q, y: from.y + (to.y - from.y) * q };
      if (p >= 1) e.fly = null;
      else running = true;
    }
    // While the layout runs, a picture that takes long to draw is drawn
    // only now and then, so that most frames go to the layout and the page
    // keeps answering (a 10,000-note vault would spend every frame drawing).
    // A dragged node is drawn where the pointer is, whatever it costs.
    if (running && !e.drag?.node && performance.now() - drawn.current.at < DRAW_SHARE * drawn.current.cost) return true;
    const vis = shown.current;
    if (e.autoFit)
      e.t = fitView(
        e.nodes.filter((n) => nodeVisible(n, vis.showIsolated)),
        e.width,
        e.height,
        64,
        0.2,
        1.5,
      );
    // A still picture only moved: its pixels are shifted, and it is drawn
    // afresh once the pan rests. Drawing every line of a large vault takes
    // far longer than a frame.
    const look = `${e.t.k}|${e.hovered}|${vis.focusRel}|${vis.query}|${vis.showIsolated}|${grouping}`;
    if (!running && !e.fly && !restDue.current && still.current.shift(el, sized.ctx, look, e.t)) {
      window.clearTimeout(restTimer.current);
      restTimer.current = window.setTimeout(() => {
        restDue.current = true;
        painter.current?.request();
      }, PAN_REST_MS);
      return false;
    }
    restDue.current = false;
    const drawStart = performance.now();
    const moving = drawFrame(sized.ctx, {
      nodes: e.nodes,
      edges: e.edges,
      byRel: e.byRel,
      t: e.t,
      width: e.width,
      height: e.height,
      hovered: e.hovered,
      focus: vis.focusRel,
      matches: vis.matches,
      showIsolated: vis.showIsolated,
      hulls: grouping,
      alwaysLabelled: null,
      palette: readPalette(el),
      dt,
      labelsOut: drawnLabels.current,
    });
    drawn.current = { at: performance.now(), cost: performance.now() - drawStart };
    if (running || moving) still.current.drop();
    else still.current.keep(el, look, e.t);
    return running || moving;
  };
  const frameRef = useRef(frame);
  frameRef.current = frame;
  painter.current ??= new Painter((dt) => frameRef.current(dt));
  const redraw = () => painter.current!.request();

  // A new layout for a new graph or a change of what is laid out.
  const layoutKey = big ? `${showAll}/${showIsolated}` : '';
  useEffect(() => {
    const e = engine.current;
    e.sim?.stop();
    if (!graph) return;
    const rels = laidOutRels(graph, showAll, showIsolated);
    const nodes = layoutNodes(graph, rels, grouping, true);
    const el = canvas.current;
    const w = el?.clientWidth || 800;
    const h = el?.clientHeight || 600;
    const radius = 0.35 * Math.min(w, h);
    nodes.forEach((n, i) => {
      const a = (2 * Math.PI * i) / Math.max(1, nodes.length);
      n.x = w / 2 + radius * Math.cos(a);
      n.y = h / 2 + radius * Math.sin(a);
    });
    const byRel = new Map(nodes.map((n) => [n.rel, n]));
    const edges = undirectedEdges(graph.edges).filter((u) => byRel.has(u.from) && byRel.has(u.to));
    const sim = forceSimulation<LayoutNode>(nodes)
      .stop()
      .force(
        'link',
        forceLink<LayoutNode, { source: string; target: string }>(edges.map((u) => ({ source: u.from, target: u.to })))
          .id((n) => n.rel)
          .distance(70)
          .strength(0.4),
      )
      .force('charge', forceManyBody<LayoutNode>().strength(-140))
      .force('center', forceCenter(w / 2, h / 2))
      .force(
        'collide',
        forceCollide<LayoutNode>((n) => n.r + 4),
      );
    if (grouping) sim.force('group', groupForce(nodes));
    Object.assign(e, {
      nodes,
      edges,
      byRel,
      sim,
      t: { k: 1, x: 0, y: 0 },
      autoFit: true,
      settledOnce: false,
      settled: false,
      fly: null,
    });
    setLaidOut((n) => n + 1);
    setChosen(null);
    redraw();
    return () => {
      sim.stop();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [graph, grouping, layoutKey]);

  const matches = useMemo(
    () =>
      searchMatches(
        engine.current.nodes.filter((n) => nodeVisible(n, showIsolated)),
        query,
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [laidOut, query, showIsolated],
  );
  shown.current = {
    showIsolated,
    focusRel,
    query: query.trim(),
    matches: query.trim() ? new Set(matches.map((m) => m.rel)) : null,
  };

  useEffect(() => {
    if (!active) {
      painter.current?.cancel();
      window.clearTimeout(restTimer.current);
      return;
    }
    redraw();
    const raf = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(raf);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);
  useEffect(() => redraw());
  useEffect(
    () => () => {
      painter.current?.cancel();
      window.clearTimeout(restTimer.current);
    },
    [],
  );

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const observer = new ResizeObserver(() => redraw());
    observer.observe(el);
    return registerProbe('full', () => {
      const e = engine.current;
      return {
        settled: e.settled && !e.fly,
        nodes: e.nodes
          .filter((n) => nodeVisible(n, shown.current.showIsolated))
          .map((n) => ({ rel: n.rel, x: n.x * e.t.k + e.t.x, y: n.y * e.t.k + e.t.y, r: n.r })),
        labels: drawnLabels.current,
      };
    });
    // Also on return from the failure text, when the canvas is new.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [failed]);

  // Wheel: zoom with Command or Control, else pan; never the page's scroll.
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const onWheel = (ev: WheelEvent) => {
      ev.preventDefault();
      const e = engine.current;
      const unit = ev.deltaMode === 1 ? 16 : 1;
      e.autoFit = false;
      e.fly = null;
      if (ev.metaKey || ev.ctrlKey) {
        const box = el.getBoundingClientRect();
        e.t = zoomAbout(e.t, ev.clientX - box.left, ev.clientY - box.top, ev.deltaY * unit);
      } else {
        e.t = { ...e.t, x: e.t.x - ev.deltaX * unit, y: e.t.y - ev.deltaY * unit };
      }
      redraw();
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [failed]);

  const local = (ev: React.PointerEvent) => {
    const box = canvas.current!.getBoundingClientRect();
    return { x: ev.clientX - box.left, y: ev.clientY - box.top };
  };
  const hit = (x: number, y: number) =>
    nodeAt(engine.current.nodes, engine.current.t, x, y, (n) => nodeVisible(n, shown.current.showIsolated));
  const setCursor = (c: string) => {
    if (canvas.current) canvas.current.style.cursor = c;
  };

  const onPointerDown = (ev: React.PointerEvent<HTMLCanvasElement>) => {
    if (ev.button !== 0) return;
    ev.currentTarget.setPointerCapture(ev.pointerId);
    const { x, y } = local(ev);
    const e = engine.current;
    const node = hit(x, y);
    e.drag = {
      node,
      x0: x,
      y0: y,
      dx: node ? node.x - (x - e.t.x) / e.t.k : 0,
      dy: node ? node.y - (y - e.t.y) / e.t.k : 0,
      moved: false,
      tx: e.t.x,
      ty: e.t.y,
    };
  };
  const onPointerMove = (ev: React.PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = local(ev);
    const e = engine.current;
    const d = e.drag;
    if (!d) {
      const node = hit(x, y);
      setCursor(node ? 'pointer' : 'grab');
      if ((node?.rel ?? null) !== e.hovered) {
        e.hovered = node?.rel ?? null;
        redraw();
      }
      return;
    }
    if (!d.moved && Math.hypot(x - d.x0, y - d.y0) < 4) return;
    if (!d.moved) {
      d.moved = true;
      e.autoFit = false;
      e.fly = null;
      if (d.node && e.sim) {
        e.sim.alphaTarget(0.3);
        if (e.sim.alpha() < 0.3) e.sim.alpha(0.3);
      }
    }
    setCursor('grabbing');
    if (d.node) {
      d.node.fx = (x - e.t.x) / e.t.k + d.dx;
      d.node.fy = (y - e.t.y) / e.t.k + d.dy;
    } else {
      e.t = { ...e.t, x: d.tx + x - d.x0, y: d.ty + y - d.y0 };
    }
    redraw();
  };
  const onPointerUp = () => {
    const e = engine.current;
    const d = e.drag;
    e.drag = null;
    if (!d) return;
    if (d.node) {
      d.node.fx = null;
      d.node.fy = null;
      e.sim?.alphaTarget(0);
      if (!d.moved) openGraphNote(d.node.rel);
    }
    setCursor('grab');
    redraw();
  };

  const goTo = (index: number | null) => {
    setChosen(index);
    if (index === null) return;
    const node = matches[index];
    const e = engine.current;
    e.hovered = node.rel;
    e.autoFit = false;
    const k = Math.min(4, Math.max(e.t.k, 1.2));
    const to = { k, x: e.width / 2 - node.x * k, y: e.height / 2 - node.y * k };
    if (prefersReducedMotion()) e.t = to;
    else e.fly = { from: e.t, to, start: performance.now() };
    redraw();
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

  const toggle = (on: boolean, label: string, flip: () => void, id: string) => (
    <button
      type="button"
      aria-pressed={on}
      data-testid={id}
      onClick={flip}
      className={`h-7 rounded-md border px-2.5 text-[12px] transition-colors ${
        on ? 'border-ink/25 bg-sunken text-ink' : 'border-line bg-bg/90 text-muted hover:text-ink'
      }`}
    >
      {label}
    </button>
  );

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
            if (engine.current.drag) return;
            engine.current.hovered = null;
            redraw();
          }}
        />
      )}
      <div className="pointer-events-none absolute top-3 left-3 flex flex-wrap items-center gap-2">
        <div className="pointer-events-auto flex h-7 items-center gap-2 rounded-md border border-line bg-bg/90 px-2 focus-within:border-ink/30">
          <input
            ref={field}
            value={query}
            placeholder={t('graph.search')}
            aria-label={t('graph.search')}
            data-testid="graph-find"
            className="w-44 bg-transparent text-[12.5px] text-ink outline-none placeholder:text-faint"
            onChange={(ev) => {
              setQuery(ev.target.value);
              setChosen(null);
            }}
            onKeyDown={onFieldKey}
          />
          {counter !== null && (
            <span className="text-[11.5px] whitespace-nowrap text-muted tabular-nums" data-testid="graph-find-count">
              {counter}
            </span>
          )}
        </div>
        {graph && graph.nodes.length > 0 && (
          <div className="pointer-events-auto flex flex-wrap gap-2">
            {toggle(
              grouping,
              t('graph.groupFolders'),
              () => {
                writeGrouping(!grouping);
                setGrouping(!grouping);
              },
              'graph-groups',
            )}
            {hasIsolated &&
              toggle(showIsolated, t('graph.showIsolated'), () => setShowIsolated(!showIsolated), 'graph-isolated')}
            {big && toggle(showAll, t('graph.showAll'), () => setShowAll(!showAll), 'graph-all')}
          </div>
        )}
      </div>
      {graph && (
        <p
          className="pointer-events-none absolute bottom-3 left-3 text-[11.5px] text-muted tabular-nums"
          data-testid="graph-counts"
        >
          {t('graph.counts', { notes: graph.nodes.length, links: linkCount })}
        </p>
      )}
    </div>
  );
}
