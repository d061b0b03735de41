// The requests of the tab store that name this pane's note (scroll to the
// top, its history, a change of it, a note action) and those for every pane
// (links to a moved note). Reveals are useReveal's.
import { useState, type RefObject } from 'react';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useChangeView } from '../agents/changeView';
import { noteRels } from '../../models/tree/treeModel';
import type { NoteController } from './noteController';
import { runNoteAction } from './noteActions';
import { useRequest } from './useRequest';

export function usePaneRequests(
  key: string,
  c: NoteController,
  scroller: RefObject<HTMLDivElement | null>,
): { historyFor: string | null; closeHistory(): void } {
  const mine = (r: { key: string }) => r.key === key;
  useRequest(
    useTabStore((s) => s.scrollTopReq),
    mine,
    () => {
      if (scroller.current) scroller.current.scrollTop = 0;
    },
  );
  useRequest(
    useTabStore((s) => s.linkRewritesReq),
    () => true,
    (r) => c.applyLinkRewrites(r.rewrites, [...noteRels(useVaultStore.getState().tree)]),
  );

  // The history panel of this pane's vault note.
  const [historyFor, setHistoryFor] = useState<string | null>(null);
  useRequest(
    useTabStore((s) => s.historyReq),
    mine,
    () => {
      const current = c.state.note;
      if (current?.kind === 'vault') setHistoryFor(current.rel);
    },
  );
  useRequest(
    useTabStore((s) => s.changeReq),
    mine,
    (r) => useChangeView.getState().show(r.change),
  );
  useRequest(
    useTabStore((s) => s.noteActionReq),
    mine,
    (r) => runNoteAction(r.action, c),
  );
  return { historyFor, closeHistory: () => setHistoryFor(null) };
}
