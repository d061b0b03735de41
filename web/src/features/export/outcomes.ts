// How the end of an export is announced in the main window: a written file
// with the way to show it in the file manager, rich text put on the
// clipboard.
import { notify, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { shellFillsClipboard } from '../../ipc/shell';
import { t } from '../../texts';

export function notifyExported(path: string): void {
  notify(t('toast.noteExported'), {
    description: path,
    action: {
      label: t('toast.showInFinder'),
      onClick: () => void commandClient.revealExport(path).catch(toastError),
    },
  });
}

// A rich-text export ended: both forms as one clipboard item, the plain
// text alone where the clipboard takes nothing else. Where the shell put
// them there already, the page only says so.
export async function copyRichText(html: string, plain: string, filled = shellFillsClipboard()): Promise<void> {
  if (filled) {
    notify(t('toast.richCopied'));
    return;
  }
  try {
    try {
      const item = new ClipboardItem({
        'text/html': new Blob([html], { type: 'text/html' }),
        'text/plain': new Blob([plain], { type: 'text/plain' }),
      });
      await navigator.clipboard.write([item]);
    } catch {
      await navigator.clipboard.writeText(plain);
    }
    notify(t('toast.richCopied'));
  } catch (e) {
    toastError(e);
  }
}
