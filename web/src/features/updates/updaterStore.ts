// The updater as a window sees it: one store per window page (the main
// window's and the settings window's are separate), never persisted, so
// every start begins idle.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { notify, notifyError } from '../../components/toast';
import { checkForUpdate, downloadUpdate, installUpdate, restartApp, type DownloadEvent } from '../../ipc/shell';
import { t } from '../../texts';

export type UpdaterStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'installing' | 'error';

// What the shell's check hands back: the offered version and what can be
// done with it.
export interface UpdateHandle {
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
  download(onEvent: (event: DownloadEvent) => void): Promise<unknown>;
  install(): Promise<unknown>;
}

export interface UpdaterShell {
  check(): Promise<UpdateHandle | null>;
  restart(): Promise<unknown>;
}

export interface UpdaterState {
  status: UpdaterStatus;
  version: string | null;
  // Per cent, 0 to 100; null while the size is unknown.
  progress: number | null;
  update: UpdateHandle | null;
  check(options?: { silent?: boolean }): Promise<void>;
  download(): Promise<void>;
  restartAndInstall(): Promise<void>;
}

// The message of an error object; none for anything else, which then reads
// as the operation's own failure text.
function messageOf(e: unknown): string | null {
  return e instanceof Error && e.message ? e.message : null;
}

export function createUpdaterStore(shell: UpdaterShell): UseBoundStore<StoreApi<UpdaterState>> {
  return create<UpdaterState>((set, get) => ({
    status: 'idle',
    version: null,
    progress: null,
    update: null,

    async check({ silent = true } = {}) {
      const { status } = get();
      if (status === 'checking' || status === 'downloading' || status === 'installing') return;
      set({ status: 'checking', progress: null });
      try {
        const update = await shell.check();
        if (update) {
          set({ status: 'available', version: update.version, progress: null, update });
          return;
        }
        set({ status: 'idle', version: null, update: null });
        if (!silent) notify(t('toast.latest'));
      } catch (e) {
        set({ status: 'error', version: null, update: null });
        if (!silent) notifyError(messageOf(e) ?? t('toast.updateCheckFailed'));
      }
    },

    async download() {
      const { update, status } = get();
      if (!update || status !== 'available') return;
      set({ status: 'downloading', progress: 0 });
      let total: number | null = null;
      let received = 0;
      try {
        await update.download((event) => {
          // A late event of a download that already ended changes nothing.
          if (get().update !== update || get().status !== 'downloading') return;
          if (event.event === 'Started') {
            const length = event.data?.contentLength;
            total = typeof length === 'number' && length > 0 ? length : null;
            received = 0;
            set({ progress: total === null ? null : 0 });
          } else if (event.event === 'Progress') {
            received += Number(event.data?.chunkLength) || 0;
            if (total !== null) set({ progress: Math.min(100, (received / total) * 100) });
          } else {
            set({ progress: 100 });
          }
        });
        if (get().update === update) set({ status: 'ready', progress: 100 });
      } catch (e) {
        if (get().update === update) set({ status: 'available', progress: null });
        notifyError(messageOf(e) ?? t('toast.updateDownloadFailed'));
      }
    },

    async restartAndInstall() {
      const { update, status } = get();
      if (!update || status !== 'ready') return;
      set({ status: 'installing' });
      try {
        await update.install();
        await shell.restart();
      } catch (e) {
        set({ status: 'ready' });
        notifyError(messageOf(e) ?? t('toast.updateInstallFailed'));
      }
    },
  }));
}

// The desktop shell's updater, through its shell commands.
export const shellUpdater: UpdaterShell = {
  async check() {
    const info = await checkForUpdate();
    if (!info) return null;
    return {
      version: info.version,
      currentVersion: info.currentVersion,
      date: info.date,
      body: info.body,
      download: (onEvent) => downloadUpdate(info.rid, onEvent),
      install: () => installUpdate(info.rid),
    };
  },
  restart: () => restartApp(),
};

export const useUpdaterStore = createUpdaterStore(shellUpdater);
