// A note's neighbourhood, one or two links away, in the note's footer:
// laid out once per distinct neighbourhood and drawn without animation of
// the layout.
import { forceCollide, forceLink, forceManyBody, forceRadial, forceSimulation } from 'd3-force';
import { IconChevronRight } from '@tabler/icons-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { drawFrame, Painter, readPalette, sizeCanvas } from './draw';
import {
  colourGroups,
  degrees,
  fitView,
  localSignature,
  neighbourhood,
  nodeAt,
  nodeRadius,
  topFolder,
  type GraphData,
  type LayoutNode,
  type Transform,
} from './graphModel';
import { linkGraphAt } from './linkGraphSource';
import { openGraphNote } from './LinkGraphView';
import { readGrouping, registerProbe, useLocalDepth, useLocalOpen, writeLocalDepth, writeLocalOpen } from './prefs';

// Laid-out positions by neighbourhood signature, for the window's life.
const layouts = new Map<string, Map<string, { x: number; y: number }>>();

function layOut(
  g: GraphData,
  rel: string,
  depth: 1 | 2,
  aspect: number,
): { nodes: LayoutNode[]; sig: string } & ReturnType<typeof neighbourhood> {
  const hood = neighbourhood(g, rel, depth);
  const sig = localSignature(rel, hood);
  const deg = degrees(g.edges);
  const hues = readGrouping() ? colourGroups(g.nodes) : new Map<string, number>();
  const titles = new Map(g.nodes.map((n) => [n.rel, n.title]));
  const byRing = new Map<number, string[]>();
  for (const [r, d] of hood.rings) {
    if (!byRing.has(d)) byRing.set(d, []);
    byRing.get(d)!.push(r);
  }
  const nodes: LayoutNode[] = [];
  for (const [d, rels] of [...byRing].sort((a, b) => a[0] - b[0])) {
    rels.sort((a, b) => a.localeCompare(b));
    rels.forEach((r, i) => {
      const angle = (2 * Math.PI * i) / rels.length + 0.6 * d;
      const degree = deg.get(r) ?? 0;
      const group = topFolder(r);
      nodes.push({
        rel: r,
        title: titles.get(r) ?? r,
        x: 84 * d * Math.cos(angle),
        y: 84 * d * Math.sin(angle),
        r: nodeRadius(degree),
        degree,
        isolated: false,
        group: null,
        hue: group !== null ? (hues.get(group) ?? null) : null,
        ring: d,
        ...(d === 0 ? { fx: 0, fy: 0 } : {}),
      });
    });
  }
  const cached = layouts.get(sig);
  if (cached) {
    for (const n of nodes) Object.assign(n, cached.get(n.rel));
  } else {
    const sim = forceSimulation<LayoutNode>(nodes)
      .stop()
      .force(
        'link',
        forceLink<LayoutNode, { source: string; target: string }>(
          hood.edges.map((e) => ({ source: e.from, target: e.to })),
        )
          .id((n) => n.rel)
          .distance(58.8)
          .strength(0.3),
      )
      .force('charge', forceManyBody<LayoutNode>().strength(-120))
      .force(
        'collide',
        forceCollide<LayoutNode>((n) => n.r + 6),
      )
      .force('radial', forceRadial<LayoutNode>((n) => 84 * (n.ring ?? 0)).strength(0.8));
    sim.tick(300);
    const stretch = Math.min(1.8, Math.max(1, 0.8 * aspect));
    for (const n of nodes) n.x *= stretch;
    layouts.set(sig, new Map(nodes.map((n) => [n.rel, { x: n.x, y: n.y }])));
  }
  return { nodes, sig, ...hood };
}

export function LocalGraph({ rel, active }: { rel: string; active: boolean }) {
  const t = useT();
  const vaultVersion = useVaultStore((s) => s.vaultVersion);
  const open = useLocalOpen();
  const depth = useLocalDepth();
  const [graph, setGraph] = useState<GraphData | null>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const hovered = useRef<string | null>(null);
  const view = useRef<Transform>({ k: 1, x: 0, y: 0 });

  useEffect(() => {
    if (!open || !active) return;
    let live = true;
    linkGraphAt(vaultVersion).then(
      (g) => live && setGraph(g),
      () => live && setGraph({ nodes: [], edges: [] }),
    );
    return () => {
      live = false;
    };
  }, [open, active, vaultVersion]);

  const firstRing = useMemo(() => (graph ? neighbourhood(graph, rel, 1).rings.size - 1 : null), [graph, rel]);
  const laid = useMemo(() => {
    if (!graph || !open) return null;
    const el = canvas.current;
    const aspect = el && el.clientHeight > 0 ? el.clientWidth / el.clientHeight : 2;
    return layOut(graph, rel, depth, aspect);
    // The canvas's shape is read once per layout.
  }, [graph, rel, depth, open]);
  const lonely = !laid || laid.nodes.length <= 1;

  const frame = (dt: number): boolean => {
    const el = canvas.current;
    if (!el || !laid) return false;
    const sized = sizeCanvas(el);
    if (!sized) return false;
    const labelled = new Set([...laid.rings].filter(([, d]) => d === 1).map(([r]) => r));
    return drawFrame(sized.ctx, {
      nodes: laid.nodes,
      edges: laid.edges,
      byRel: new Map(laid.nodes.map((n) => [n.rel, n])),
      t: view.current,
      width: sized.width,
      height: sized.height,
      hovered: hovered.current,
      focus: rel,
      matches: null,
      showIsolated: true,
      hulls: false,
      alwaysLabelled: labelled,
      palette: readPalette(el),
      dt,
    });
  };
  const frameRef = useRef(frame);
  frameRef.current = frame;
  const painter = useRef<Painter | null>(null);
  painter.current ??= new Painter((dt) => frameRef.current(dt));

  // Fitted after each layout and whenever the canvas is resized; the
  // canvas itself comes and goes with the layout (none for a lonely note).
  useEffect(() => {
    const p = painter.current!;
    if (!active) {
      p.cancel();
      return;
    }
    const el = canvas.current;
    const fit = () => {
      if (!el || !laid) return;
      view.current = fitView(laid.nodes, el.clientWidth, el.clientHeight, 28, 0.3, 1.3);
      p.request();
    };
    fit();
    if (!el) return;
    const observer = new ResizeObserver(fit);
    observer.observe(el);
    const unregister = registerProbe('local', () => ({
      settled: true,
      nodes: (laid?.nodes ?? []).map((n) => ({
        rel: n.rel,
        x: n.x * view.current.k + view.current.x,
        y: n.y * view.current.k + view.current.y,
        r: n.r,
      })),
    }));
    return () => {
      observer.disconnect();
      unregister();
      p.cancel();
    };
  }, [laid, active]);

  const pointAt = (ev: React.PointerEvent<HTMLCanvasElement>) => {
    const box = ev.currentTarget.getBoundingClientRect();
    return laid ? nodeAt(laid.nodes, view.current, ev.clientX - box.left, ev.clientY - box.top, () => true) : null;
  };

  const flip = () => writeLocalOpen(!open);
  const choose = (d: 1 | 2) => writeLocalDepth(d);

  return (
    <section className="mt-10 border-t border-line pt-3" data-testid="local-graph" data-open={open ? 'true' : 'false'}>
      <div className="flex h-8 items-center gap-2">
        <button
          type="button"
          aria-expanded={open}
          data-testid="local-graph-toggle"
          onClick={flip}
          className="flex items-center gap-1.5 rounded-md px-1 text-[12.5px] font-medium text-muted hover:text-ink"
        >
          <IconChevronRight size={14} stroke={2} className={`transition-transform ${open ? 'rotate-90' : ''}`} />
          {t('graph.local')}
          {open && firstRing !== null && firstRing > 0 && <span className="text-faint tabular-nums">{firstRing}</span>}
        </button>
        {open && (
          <div className="ml-auto flex items-center gap-1">
            <div role="group" aria-label={t('graph.depth')} className="flex rounded-md border border-line p-0.5">
              {([1, 2] as const).map((d) => (
                <button
                  key={d}
                  type="button"
                  aria-pressed={depth === d}
                  aria-label={t('graph.depthLabel', { count: d })}
                  title={t('graph.depthLabel', { count: d })}
                  data-testid={`local-graph-depth-${d}`}
                  onClick={() => choose(d)}
                  className={`h-6 w-6 rounded text-[12px] tabular-nums ${depth === d ? 'bg-sunken text-ink' : 'text-muted hover:text-ink'}`}
                >
                  {d}
                </button>
              ))}
            </div>
            <button
              type="button"
              data-testid="local-graph-full"
              onClick={() => useVaultStore.getState().setView({ type: 'graph' })}
              className="h-7 rounded-md px-2 text-[12px] text-muted hover:bg-sunken hover:text-ink"
            >
              {t('graph.openFull')}
            </button>
          </div>
        )}
      </div>
      {open &&
        graph &&
        (lonely ? (
          <p className="py-6 text-center text-[12.5px] text-muted" data-testid="local-graph-empty">
            {t('graph.localEmpty')}
          </p>
        ) : (
          <>
            <canvas
              ref={canvas}
              aria-label={t('graph.local')}
              data-testid="local-graph-canvas"
              className="mt-2 block h-[260px] w-full rounded-lg bg-sunken/40"
              onPointerMove={(ev) => {
                const node = pointAt(ev);
                ev.currentTarget.style.cursor = node && node.rel !== rel ? 'pointer' : 'default';
                if ((node?.rel ?? null) !== hovered.current) {
                  hovered.current = node?.rel ?? null;
                  painter.current!.request();
                }
              }}
              onPointerLeave={() => {
                hovered.current = null;
                painter.current!.request();
              }}
              onClick={(ev) => {
                const node = pointAt(ev as unknown as React.PointerEvent<HTMLCanvasElement>);
                if (node && node.rel !== rel) openGraphNote(node.rel);
              }}
            />
            {laid && laid.hidden > 0 && (
              <p className="mt-1.5 text-[11.5px] text-muted" data-testid="local-graph-hidden">
                {t('graph.localHidden', { count: laid.hidden })}
              </p>
            )}
          </>
        ))}
    </section>
  );
}
