// The main window's root: its start-up, the ready steps of each vault, the
// back end's events, the window-wide shortcuts, and what it mounts.
import { lazy, Suspense, useEffect, useState } from 'react';
import { Toaster } from 'sonner';
import { followSettings } from '../../app/settingsSync';
import { notifyError } from '../../components/toast';
import { restoreVaultSession, startSessionSaving } from '../../features/session/session';
import { Welcome } from '../../features/welcome/Welcome';
import { useUiStore } from '../../stores/uiStore';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';
import { languageStartup } from '../../texts/language';
import { startArrivals, type Arrivals } from './arrivals';
import { startCloseGuard } from './closing';
import { useMainEvents } from './events';
import { handleMainKey } from './shortcuts';

const AppShell = lazy(() => import('../../features/shell/AppShell'));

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

function usePageDark(): boolean {
  const [dark, setDark] = useState(() => document.documentElement.classList.contains('dark'));
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(document.documentElement.classList.contains('dark')));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, []);
  return dark;
}

let started = false;

export function MainWindow() {
  const status = useVaultStore((s) => s.status);
  const root = useVaultStore((s) => s.root);
  const ready = status === 'ready';
  const dark = usePageDark();

  useEffect(() => followSettings(), []);
  useEffect(() => startCloseGuard(), []);

  useEffect(() => {
    if (started) return;
    started = true;
    startSessionSaving();
    void (async () => {
      await languageStartup();
      await useVaultStore.getState().startup();
    })();
  }, []);

  useEffect(() => {
    if (!ready || !root) return;
    return startArrivals(root, arrivals, async (cancelled) => {
      await restoreVaultSession(root, cancelled);
      if (!cancelled()) await useVaultStore.getState().loadPinned();
    });
  }, [ready, root]);

  useMainEvents(ready);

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
      />
    </div>
  );
}
