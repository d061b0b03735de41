// Claims whose agent went away: a task in progress for an agent that is not
// connected, in a note unchanged for an hour, is shown as unattended and
// can be moved back to todo, which releases the claim.
import { useEffect, useMemo } from 'react';
import { commandClient } from '../../ipc/commands';
import type { TreeNode } from '../../ipc/types';
import { walk } from '../../models/tree/treeModel';
import { issueKey, type Issue } from './issues';
import { useTasksStore } from './tasksStore';

export const STALE_MS = 3_600_000;
export const ONLINE_POLL_MS = 60_000;

const claimed = (i: Issue) => i.status === 'doing' && !!i.agent;

export function staleKeys(
  issues: readonly Issue[],
  online: { names: ReadonlySet<string>; at: number } | null,
  modified: ReadonlyMap<string, number>,
): Set<string> {
  const out = new Set<string>();
  if (!online) return out;
  for (const i of issues) {
    if (!claimed(i) || online.names.has(i.agent!)) continue;
    const ms = modified.get(i.rel);
    if (ms !== undefined && online.at - ms >= STALE_MS) out.add(issueKey(i));
  }
  return out;
}

export function modifiedTimes(tree: TreeNode[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const n of walk(tree)) if (n.kind === 'note') out.set(n.rel, n.modifiedMs);
  return out;
}

// Asks which agents are connected while the view is shown and holds a claim,
// at once, every minute and whenever the view reloads.
export function useOnlineAgents(active: boolean, issues: readonly Issue[] | null, trigger: unknown): void {
  const wanted = active && !!issues?.some(claimed);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const ask = () =>
      commandClient.agentsOnline().then(
        (names) => live && useTasksStore.getState().setOnline(Array.isArray(names) ? names : [], Date.now()),
        () => {},
      );
    void ask();
    const timer = window.setInterval(ask, ONLINE_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [wanted, trigger]);
}

export function useStaleKeys(issues: readonly Issue[] | null, tree: TreeNode[]): Set<string> {
  const online = useTasksStore((s) => s.online);
  const modified = useMemo(() => modifiedTimes(tree), [tree]);
  return useMemo(() => staleKeys(issues ?? [], online, modified), [issues, online, modified]);
}
