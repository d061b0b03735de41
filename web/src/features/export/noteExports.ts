// The note's exports from its action menu. A Markdown export writes the
// note's text where the user picks; PDF, HTML and rich text go through the
// print view, and their outcome comes back later as an event to the main
// window (announced there, whatever note is open by then).
import type { CommandClient } from '../../ipc/commands';
import type { ExportKind, NoteRef } from '../../ipc/types';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import { baseFolderOf, noteDisplayName } from '../../models/tabs/refs';

export type ExportAction = 'export' | 'print-pdf' | 'export-html' | 'copy-rich';

const PRINTED: Record<Exclude<ExportAction, 'export'>, { kind: ExportKind; usage: string }> = {
  'print-pdf': { kind: 'pdf', usage: 'export_pdf' },
  'export-html': { kind: 'html', usage: 'export_html' },
  'copy-rich': { kind: 'clipboard', usage: 'export_copy' },
};

export function isExportAction(action: unknown): action is ExportAction {
  return action === 'export' || (typeof action === 'string' && Object.hasOwn(PRINTED, action));
}

export interface ExportDeps {
  client: Pick<CommandClient, 'exportNote' | 'exportExternalNote' | 'startPrintExport'>;
  countUsage(name: string): void;
  /** A file was written (not for a cancelled dialog). */
  exported(path: string): void;
}

/**
 * Runs one export of a note whose whole text (front matter included) is
 * `text`; `root` is the open vault's. Rejects with the command's error.
 */
export async function runExport(
  action: ExportAction,
  note: NoteRef,
  text: string,
  root: string,
  deps: ExportDeps,
): Promise<void> {
  if (action === 'export') {
    const path =
      note.kind === 'vault'
        ? await deps.client.exportNote(note.rel, text)
        : await deps.client.exportExternalNote(note.path, text);
    if (path !== null) deps.exported(path);
    return;
  }
  const { kind, usage } = PRINTED[action];
  deps.countUsage(usage);
  await deps.client.startPrintExport({
    markdown: splitFrontMatter(text).body,
    vaultRoot: baseFolderOf(note, root),
    defaultName: noteDisplayName(note),
    kind,
  });
}
