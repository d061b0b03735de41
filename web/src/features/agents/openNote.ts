// Opening a note from the agent views: the tree opens to it, the current
// pane shows it from its top.
import type { NoteRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';

export function openNoteAtTop(rel: string): void {
  const note: NoteRef = { kind: 'vault', rel };
  const vault = useVaultStore.getState();
  vault.expandTo(rel);
  vault.setView({ type: 'note', note });
  useTabStore.getState().requestScrollTop(note);
}
