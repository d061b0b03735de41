// The note actions of the pane header, run on the pane's note.
import { notify, toastError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { deleteEntry, deleteExternalNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';
import { isExportAction, runExport, type ExportAction } from '../export/noteExports';
import { notifyExported } from '../export/outcomes';
import type { NoteController } from './noteController';

export type NoteAction = 'copy' | 'delete' | ExportAction;

export function runNoteAction(action: string, c: NoteController): void {
  const current = c.state.note;
  if (!current) return;
  if (action === 'copy') {
    navigator.clipboard.writeText(c.currentText()).then(() => notify(t('toast.markdownCopied')), toastError);
  } else if (isExportAction(action)) {
    const root = useVaultStore.getState().root ?? '';
    runExport(action, current, c.currentText(), root, {
      client: commandClient,
      countUsage,
      exported: notifyExported,
    }).catch(toastError);
  } else if (action === 'delete') {
    void c.flushThen(() => (current.kind === 'vault' ? deleteEntry(current.rel) : deleteExternalNote(current.path)));
  }
}
