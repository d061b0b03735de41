// The main window's root: its start-up, the ready steps of each vault, the
// back end's events, the window-wide shortcuts, and what it mounts.
import { lazy, Suspense, useEffect } from 'react';
import { Toaster } from 'sonner';
import { watchPageUnload } from '../../lib/openingGuard';
import { followSettings } from '../../shell/settingsSync';
import { notifyError } from '../../components/toast';
import { useReviewStore } from '../../features/agents/reviewStore';
import { usePageDark } from '../../features/appearance/usePageDark';
import { restoreVaultSession, startSessionSaving } from '../../features/session/session';
import { useUpdaterStore } from '../../features/updates/updaterStore';
import { whatsNewAtStart } from '../../features/updates/whatsNew';
import { Welcome } from '../../features/welcome/Welcome';
import { useUiStore } from '../../stores/uiStore';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t, useT } from '../../texts';
import { languageStartup } from '../../texts/language';
import { startArrivals, type Arrivals } from './arrivals';
import { startCloseGuard } from './closing';
import { useMainEvents } from './events';
import { handleMainKey } from './shortcuts';

const AppShell = lazy(() => import('../../shell/AppShell'));

// Where files and links from outside land in this window.
const arrivals: Arrivals = {
  showNote: (note, text) => {
    const vault = useVaultStore.getState();
    if (note.kind === 'vault') vault.expandTo(note.rel);
    vault.setView({ type: 'note', note });
    if (text) useTabStore.getState().requestReveal(note, text);
  },
  showFolder: (rel) => useVaultStore.getState().showLibrary(rel),
  openSearch: (query) => useUiStore.getState().openPaletteWith(query),
  showInvalidLink: (reason) => notifyError(t('link.invalid'), { description: reason }),
};

let started = false;

export function MainWindow() {
  const status = useVaultStore((s) => s.status);
  const root = useVaultStore((s) => s.root);
  const ready = status === 'ready';
  const dark = usePageDark();
  const tr = useT();

  useEffect(() => followSettings(), []);
  useEffect(() => startCloseGuard(), []);
  useEffect(() => watchPageUnload(), []);

  useEffect(() => {
    if (started) return;
    started = true;
    startSessionSaving();
    void (async () => {
      await languageStartup();
      await useVaultStore.getState().startup();
      // In the background: the window never waits for the update server.
      void useUpdaterStore.getState().check({ silent: true });
    })();
  }, []);

  useEffect(() => {
    if (ready) whatsNewAtStart();
  }, [ready]);

  useEffect(() => {
    if (!ready || !root) return;
    void useReviewStore.getState().load(root);
    return startArrivals(root, arrivals, async (cancelled) => {
      await restoreVaultSession(root, cancelled);
      if (!cancelled()) await useVaultStore.getState().loadPinned();
    });
  }, [ready, root]);

  useMainEvents(ready);

  // The vault note on screen counts as seen, also when a write to it is
  // only learnt of while it is shown.
  const shownRel = useVaultStore((s) =>
    s.view?.type === 'note' && s.view.note.kind === 'vault' ? s.view.note.rel : null,
  );
  const shownPending = useReviewStore((s) => (shownRel !== null && s.pending[shownRel] ? s.pending[shownRel].at : 0));
  useEffect(() => {
    if (shownRel) useReviewStore.getState().markSeen(shownRel);
  }, [shownRel, shownPending]);

  useEffect(() => {
    const onKey = (ev: KeyboardEvent) => {
      if (ev.defaultPrevented) return;
      if (handleMainKey(ev)) ev.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="h-screen" data-status={status}>
      {status === 'welcome' && <Welcome />}
      {ready && (
        <Suspense fallback={null}>
          <AppShell />
        </Suspense>
      )}
      <div className="paper-texture" aria-hidden />
      {/* Bottom right, above the status line: at the top they would cover the pane header's buttons. */}
      <Toaster
        position="bottom-right"
        gap={8}
        offset={{ right: 16, bottom: 48 }}
        theme={dark ? 'dark' : 'light'}
        toastOptions={{ className: 'vaskel-toast' }}
        containerAriaLabel={tr('toast.region')}
      />
    </div>
  );
}
