// The graph views' stored preferences; unreadable values give the defaults
// and failed writes are ignored (the storage helpers see to both).
import { readStored, writeStored } from '../../lib/storage';

export const readGrouping = () => readStored('vaskel:graph-groups') !== '0';
export const writeGrouping = (on: boolean) => writeStored('vaskel:graph-groups', on ? '1' : '0');
export const readLocalOpen = () => readStored('vaskel:local-graph-open') === '1';
export const writeLocalOpen = (on: boolean) => writeStored('vaskel:local-graph-open', on ? '1' : '0');
export const readLocalDepth = (): 1 | 2 => (readStored('vaskel:local-graph-depth') === '2' ? 2 : 1);
export const writeLocalDepth = (d: 1 | 2) => writeStored('vaskel:local-graph-depth', String(d));

// What the browser tests read of a graph on screen: every drawn node's
// position in CSS pixels from the canvas's top left corner, and the boxes of
// the labels last drawn.
export interface GraphProbe {
  settled: boolean;
  nodes: { rel: string; x: number; y: number; r: number }[];
  labels?: { text: string; x0: number; y0: number; x1: number; y1: number }[];
  // How many pictures the view has drawn.
  pictures?: number;
  // Whether the layout runs in a worker (the full view only).
  inWorker?: boolean;
}

type Probes = Record<string, () => GraphProbe>;

export function registerProbe(name: string, probe: () => GraphProbe): () => void {
  const w = window as unknown as { vaskelGraphs?: Probes };
  w.vaskelGraphs ??= {};
  w.vaskelGraphs[name] = probe;
  return () => {
    if (w.vaskelGraphs?.[name] === probe) delete w.vaskelGraphs[name];
  };
}
