// The full view's graph: loaded when shown and whenever the vault changes;
// an unchanged graph keeps its object, so that it is not laid out again. A
// failed first load reports a failure; later ones keep the last graph.
import { useEffect, useRef, useState } from 'react';
import { useVaultStore } from '../../stores/vaultStore';
import { signature, type GraphData } from './graphModel';
import { linkGraphAt } from './linkGraphSource';

export function useLinkGraph(active: boolean): { graph: GraphData | null; failed: boolean } {
  const vaultVersion = useVaultStore((s) => s.vaultVersion);
  const [graph, setGraph] = useState<GraphData | null>(null);
  const [failed, setFailed] = useState(false);
  const sig = useRef('');
  useEffect(() => {
    if (!active) return;
    let live = true;
    linkGraphAt(vaultVersion).then(
      (g) => {
        if (!live) return;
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
  return { graph, failed };
}
