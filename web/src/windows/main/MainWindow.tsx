import { useEffect } from 'react';
import { toast, Toaster } from 'sonner';
import { applyTheme } from '../../app/appearance';
import { DragRegion } from '../../app/DragRegion';
import { commandClient } from '../../ipc/commands';
import { toCommandError } from '../../ipc/errors';
import { listen, type Unlisten } from '../../ipc/shell';
import type { NoteRef, VaultSnapshot } from '../../ipc/types';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';
import { startArrivals, type Arrivals } from './arrivals';
import { NoteTree } from './NoteTree';

function showError(e: unknown) {
  toast.error(toCommandError(e).message);
}

function adoptSnapshot(snapshot: VaultSnapshot) {
  applyTheme(snapshot.theme);
  useVaultStore.getState().adopt(snapshot);
}

// A failed reload keeps the tree that is shown.
function reloadTree() {
  commandClient
    .loadTree()
    .then((tree) => useVaultStore.getState().setTree(tree))
    .catch(() => {});
}

// Ends subscriptions that finish setting up after their owner went away.
function useEvent<T>(name: string, enabled: boolean, handler: (payload: T) => void) {
  useEffect(() => {
    if (!enabled) return;
    let cancelled = false;
    let unlisten: Unlisten | null = null;
    listen<T>(name, handler).then((u) => {
      if (cancelled) u();
      else unlisten = u;
    });
    return () => {
      cancelled = true;
      unlisten?.();
    };
    // Handlers read the stores, never captured state, so they need not be
    // dependencies.
  }, [name, enabled]);
}

// Where files and links from outside land in this window.
const arrivals: Arrivals = {
  showNote: (note) => useVaultStore.getState().setView({ type: 'note', note }),
  showFolder: (rel) => useVaultStore.getState().showLibrary(rel),
  openSearch: (query) => useUiStore.getState().openPalette(query),
  showInvalidLink: (reason) => toast.error(t('link.invalid'), { description: reason }),
};

function noteTitle(note: NoteRef): string {
  const path = note.kind === 'vault' ? note.rel : note.path;
  const name = path.split('/').pop() ?? path;
  return name.replace(/\.(md|markdown)$/i, '');
}

// The main area until the note pane and the other views exist: what is
// shown, by name.
function Shown() {
  const view = useVaultStore((s) => s.view);
  const folder = useVaultStore((s) => s.libraryFolder);
  if (!view) return null;
  if (view.type === 'note') {
    const key = view.note.kind === 'vault' ? `vault:${view.note.rel}` : `external:${view.note.path}`;
    return (
      <h1 className="px-8 pt-2 text-2xl font-semibold" data-testid="shown-note" data-note-key={key}>
        {noteTitle(view.note)}
      </h1>
    );
  }
  return (
    <div className="px-8 pt-2 text-sm opacity-70" data-testid="shown-view" data-view={view.type}>
      {view.type === 'library' ? `${view.type}: /${folder}` : view.type}
    </div>
  );
}

function Welcome() {
  const choose = (pick: () => Promise<VaultSnapshot | null>) => () => {
    pick()
      .then((s) => s && adoptSnapshot(s))
      .catch(showError);
  };
  return (
    <DragRegion className="flex h-full flex-col items-center justify-center gap-6 p-10 text-center">
      <h1 className="text-3xl font-semibold tracking-tight">Vaskel</h1>
      <p className="text-base opacity-75" data-testid="welcome-tagline">
        {t('welcome.tagline')}
      </p>
      <div className="flex gap-3">
        <button type="button" className="rounded-md bg-neutral-900 px-4 py-2 text-sm text-white dark:bg-white dark:text-neutral-900" onClick={choose(commandClient.createVault)}>
          {t('welcome.create')}
        </button>
        <button type="button" className="rounded-md border border-neutral-300 px-4 py-2 text-sm dark:border-neutral-700" onClick={choose(commandClient.chooseVault)}>
          {t('welcome.open')}
        </button>
      </div>
      <p className="text-xs opacity-60">{t('welcome.detail')}</p>
    </DragRegion>
  );
}

function VaultView() {
  const name = useVaultStore((s) => s.name);
  const tree = useVaultStore((s) => s.tree);
  return (
    <div className="flex h-full">
      <aside className="flex w-60 shrink-0 flex-col border-r border-neutral-200 bg-neutral-50 dark:border-neutral-800 dark:bg-neutral-900">
        <DragRegion className="h-10 shrink-0" />
        <div className="px-3 pb-2 text-xs font-semibold uppercase tracking-wide opacity-60" data-testid="vault-name">
          {name}
        </div>
        <nav className="min-h-0 flex-1 overflow-auto pb-4" aria-label={t('common.notes')}>
          <NoteTree tree={tree} />
        </nav>
      </aside>
      <main className="flex min-w-0 flex-1 flex-col">
        <DragRegion className="h-10 shrink-0" />
        <Shown />
      </main>
    </div>
  );
}

export function MainWindow() {
  const status = useVaultStore((s) => s.status);
  const ready = status === 'ready';

  useEffect(() => {
    let media: MediaQueryList | null = null;
    const onSystemTheme = () => applyTheme(localStorage.getItem('vaskel:theme') ?? 'system');
    try {
      media = window.matchMedia('(prefers-color-scheme: dark)');
      media.addEventListener('change', onSystemTheme);
    } catch {
      media = null;
    }
    commandClient
      .startup()
      .then((snapshot) => {
        if (snapshot) adoptSnapshot(snapshot);
        else {
          applyTheme('system');
          useVaultStore.getState().setWelcome();
        }
      })
      .catch((e) => {
        showError(e);
        useVaultStore.getState().setWelcome();
      });
    return () => media?.removeEventListener('change', onSystemTheme);
  }, []);

  const root = useVaultStore((s) => s.root);
  useEffect(() => {
    if (!ready || !root) return;
    return startArrivals(root, arrivals);
  }, [ready, root]);

  useEvent('vaskel-vault-changed', ready, () => {
    reloadTree();
    window.dispatchEvent(new Event('vaskel-agent-notes-changed'));
  });

  useEvent<{ ok?: boolean; detail?: string }>('vaskel-backup', true, (record) => {
    if (record && record.ok === false) toast.error(t('toast.backupFailed'), { description: record.detail });
  });

  useEffect(() => {
    const onKey = (ev: KeyboardEvent) => {
      const mod = ev.metaKey || ev.ctrlKey;
      if (mod && !ev.shiftKey && !ev.altKey && ev.key === ',') {
        ev.preventDefault();
        commandClient.openSettingsWindow().catch(showError);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (!ready) return;
    window.addEventListener('focus', reloadTree);
    return () => window.removeEventListener('focus', reloadTree);
  }, [ready]);

  return (
    <div className="h-screen" data-status={status}>
      {status === 'welcome' && <Welcome />}
      {ready && <VaultView />}
      <Toaster position="top-right" gap={8} offset={16} theme={document.documentElement.classList.contains('dark') ? 'dark' : 'light'} />
    </div>
  );
}
