// The back end's events in the main window.
import { useEffect } from 'react';
import { notify, notifyError, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { listen, type Unlisten } from '../../ipc/shell';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';

// Ends subscriptions that finish setting up after their owner went away.
export function useEvent<T>(name: string, enabled: boolean, handler: (payload: T) => void) {
  useEffect(() => {
    if (!enabled) return;
    let cancelled = false;
    let unlisten: Unlisten | null = null;
    void listen<T>(name, handler).then((u) => {
      if (cancelled) u();
      else unlisten = u;
    });
    return () => {
      cancelled = true;
      unlisten?.();
    };
    // Handlers read the stores, never captured state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [name, enabled]);
}

// Both forms as one clipboard item; the plain text alone where the
// clipboard takes nothing else.
export async function copyRichText(html: string, plain: string): Promise<void> {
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

export function reloadTree(): void {
  void useVaultStore.getState().refreshTree();
}

export function useMainEvents(ready: boolean): void {
  useEvent('vaskel-vault-changed', ready, () => {
    reloadTree();
    window.dispatchEvent(new Event('vaskel-agent-notes-changed'));
  });
  useEvent<{ ok?: boolean; detail?: string }>('vaskel-backup', true, (record) => {
    if (record && record.ok === false) notifyError(t('toast.backupFailed'), { description: record.detail });
  });
  useEvent<string>('vaskel-show', true, (what) => {
    if (what === 'import' && useVaultStore.getState().status === 'ready') useUiStore.getState().setImportOpen(true);
  });
  useEvent<{ html?: string; plain?: string }>('vaskel-rich-text', ready, (p) => {
    void copyRichText(String(p?.html ?? ''), String(p?.plain ?? ''));
  });
  useEvent<string>('vaskel-export-done', ready, (path) => {
    notify(t('toast.noteExported'), {
      description: path,
      action: {
        label: t('toast.showInFinder'),
        onClick: () => void commandClient.revealExport(path).catch(toastError),
      },
    });
  });
  useEvent<string>('vaskel-export-failed', ready, (message) => notifyError(String(message)));

  useEffect(() => {
    if (!ready) return;
    window.addEventListener('focus', reloadTree);
    return () => window.removeEventListener('focus', reloadTree);
  }, [ready]);
}
