// The vault's link graph, asked for once per vault version and shared by
// the full view and every local graph: at 10,000 notes one answer takes
// over a second, and a local graph used to ask again at each note opened.
// The version moves whenever a link or a note changes, so a held answer is
// never stale; a failed one is not held.
import { commandClient } from '../../ipc/commands';
import { asGraph, type GraphData } from './graphModel';

let held: { version: number; graph: Promise<GraphData> } | null = null;

export function linkGraphAt(version: number): Promise<GraphData> {
  if (held?.version === version) return held.graph;
  const graph = commandClient.linkGraph().then(asGraph);
  const entry = { version, graph };
  held = entry;
  graph.catch(() => {
    if (held === entry) held = null;
  });
  return graph;
}
