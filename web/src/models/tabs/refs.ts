// What tabs, panes and views refer to, and the keys that tell them apart.
import type { NoteRef, TabRef, View } from '../../ipc/types';

// "vault:" + rel, "external:" + path, or the kind itself.
export function tabKey(tab: TabRef): string {
  if (tab.kind === 'vault') return `vault:${tab.rel}`;
  if (tab.kind === 'external') return `external:${tab.path}`;
  return tab.kind;
}

export function sameTab(a: TabRef | null | undefined, b: TabRef | null | undefined): boolean {
  return !!a && !!b && tabKey(a) === tabKey(b);
}

export function isNote(tab: TabRef | null | undefined): tab is NoteRef {
  return !!tab && (tab.kind === 'vault' || tab.kind === 'external');
}

export function viewToTab(view: View): TabRef | null {
  if (!view) return null;
  if (view.type === 'note') return view.note;
  return { kind: view.type };
}

export function tabToView(tab: TabRef | null): View {
  if (!tab) return null;
  if (isNote(tab)) return { type: 'note', note: tab };
  return { type: tab.kind };
}

// The last segment of the rel or path, without a final ".md" or ".markdown".
export function noteDisplayName(note: NoteRef): string {
  const path = note.kind === 'vault' ? note.rel : note.path;
  const last = path.split(/[/\\]/).pop() ?? path;
  return last.replace(/\.(md|markdown)$/i, '');
}

// Where a note's relative image paths start: the vault root, or an
// external note's own folder (empty when its path has none).
export function baseFolderOf(note: NoteRef | undefined, root: string | null): string {
  if (note?.kind !== 'external') return root ?? '';
  const cut = Math.max(note.path.lastIndexOf('/'), note.path.lastIndexOf('\\'));
  return cut >= 0 ? note.path.slice(0, cut) : '';
}

export function isUnder(rel: string, folder: string): boolean {
  return rel === folder || rel.startsWith(`${folder}/`);
}

// The rel after its prefix `from` became `to`; others unchanged.
export function remapRel(rel: string, from: string, to: string): string {
  if (rel === from) return to;
  if (rel.startsWith(`${from}/`)) return to + rel.slice(from.length);
  return rel;
}
