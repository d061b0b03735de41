// The graph views' stored preferences; unreadable values give the defaults
// and failed writes are ignored (the storage helpers see to both).
import { useSyncExternalStore } from 'react';
import { readStored, writeStored } from '../../lib/storage';

export const readGrouping = () => readStored('vaskel:graph-groups') !== '0';
export const writeGrouping = (on: boolean) => writeStored('vaskel:graph-groups', on ? '1' : '0');

// Every note's local graph shows the same two choices: one made in a pane
// reaches the panes and tabs already open at once, not at their next mount.
// They are held here too, so that they hold for the session when storage
// refuses them.
let localOpen: boolean | null = null;
let localDepth: 1 | 2 | null = null;
const localListeners = new Set<() => void>();
const onLocalChoice = (listener: () => void) => {
  localListeners.add(listener);
  return () => {
    localListeners.delete(listener);
  };
};
const readLocalOpen = () => (localOpen ??= readStored('vaskel:local-graph-open') === '1');
const readLocalDepth = (): 1 | 2 => (localDepth ??= readStored('vaskel:local-graph-depth') === '2' ? 2 : 1);
export const useLocalOpen = () => useSyncExternalStore(onLocalChoice, readLocalOpen);
export const useLocalDepth = () => useSyncExternalStore(onLocalChoice, readLocalDepth);
export function writeLocalOpen(on: boolean): void {
  localOpen = on;
  writeStored('vaskel:local-graph-open', on ? '1' : '0');
  localListeners.forEach((l) => l());
}
export function writeLocalDepth(d: 1 | 2): void {
  localDepth = d;
  writeStored('vaskel:local-graph-depth', String(d));
  localListeners.forEach((l) => l());
}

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
