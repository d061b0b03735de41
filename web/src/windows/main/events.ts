// The back end's events in the main window.
import { useEffect, useEffectEvent } from 'react';
import { notifyError } from '../../components/toast';
import { copyRichText, notifyExported } from '../../features/export/outcomes';
import { showWhatsNew } from '../../features/updates/whatsNew';
import { listen, type Unlisten } from '../../ipc/shell';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';

// Ends subscriptions that finish setting up after their owner went away.
export function useEvent<T>(name: string, enabled: boolean, handler: (payload: T) => void) {
  // The handler as of the latest render, without subscribing again.
  const onEvent = useEffectEvent(handler);
  useEffect(() => {
    if (!enabled) return;
    let cancelled = false;
    let unlisten: Unlisten | null = null;
    void listen<T>(name, (payload) => onEvent(payload)).then((u) => {
      if (cancelled) u();
      else unlisten = u;
    });
    return () => {
      cancelled = true;
      unlisten?.();
    };
  }, [name, enabled]);
}

export function reloadTree(): void {
  void useVaultStore.getState().refreshTree();
}

// "vaskel-show" from the back end: the import dialog only over an open
// vault; what's new with the notes of the running version.
export function onShowRequest(what: unknown): void {
  if (what === 'import' && useVaultStore.getState().status === 'ready') useUiStore.getState().setImportOpen(true);
  if (what === 'whatsNew') showWhatsNew();
}

export function useMainEvents(ready: boolean): void {
  useEvent('vaskel-vault-changed', ready, () => {
    reloadTree();
    useTabStore.getState().notesChanged();
  });
  useEvent<{ ok?: boolean; detail?: string }>('vaskel-backup', true, (record) => {
    if (record && record.ok === false) notifyError(t('toast.backupFailed'), { description: record.detail });
  });
  useEvent<string>('vaskel-show', true, onShowRequest);
  useEvent<{ html?: string; plain?: string }>('vaskel-rich-text', ready, (p) => {
    void copyRichText(String(p?.html ?? ''), String(p?.plain ?? ''));
  });
  useEvent<string>('vaskel-export-done', ready, (path) => notifyExported(String(path)));
  useEvent<string>('vaskel-export-failed', ready, (message) => notifyError(String(message)));

  useEffect(() => {
    if (!ready) return;
    window.addEventListener('focus', reloadTree);
    return () => window.removeEventListener('focus', reloadTree);
  }, [ready]);
}
