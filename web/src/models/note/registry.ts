// The note panes that are open, so that the window can save every one of
// them before it closes, and a pane can be focused from outside.
import { hasUnsaved, retryUnsaved } from './unsaved';

export interface OpenPane {
  key(): string;
  unsaved(): boolean;
  flush(): Promise<void>;
  focusEditor(): void;
}

const panes = new Set<OpenPane>();

export function registerPane(pane: OpenPane): () => void {
  panes.add(pane);
  return () => panes.delete(pane);
}

export function anyUnsaved(): boolean {
  return hasUnsaved() || [...panes].some((p) => p.unsaved());
}

// Saves all open notes and retries the kept texts.
export function flushAllNotes(): Promise<void> {
  return Promise.all([...[...panes].map((p) => p.flush()), retryUnsaved()]).then(() => {});
}

export function focusNoteEditor(key: string): void {
  for (const p of panes) if (p.key() === key) p.focusEditor();
}
