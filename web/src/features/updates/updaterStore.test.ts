// The updater store's states and notifications, over a scripted shell.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent } from '../../ipc/shell';
import { createUpdaterStore, type UpdateHandle, type UpdaterShell } from './updaterStore';

const toasts = vi.hoisted(() => ({ notify: vi.fn(), notifyError: vi.fn() }));
vi.mock('../../components/toast', () => toasts);

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, no) => {
    resolve = ok;
    reject = no;
  });
  return { promise, resolve, reject };
}

// An update whose download plays the given events, then ends as told.
function handle(
  events: DownloadEvent[],
  end: () => Promise<unknown> = async () => null,
): UpdateHandle & { installs: number } {
  const h = {
    version: '0.18.0',
    installs: 0,
    async download(onEvent: (e: DownloadEvent) => void) {
      for (const e of events) onEvent(e);
      return end();
    },
    async install() {
      h.installs++;
      return null;
    },
  };
  return h;
}

function shellWith(check: () => Promise<UpdateHandle | null>, restart = vi.fn(async () => null)): UpdaterShell {
  return { check, restart };
}

beforeEach(() => {
  toasts.notify.mockReset();
  toasts.notifyError.mockReset();
});

describe('check', () => {
  it('offers an update, says nothing new only when asked, and fails quietly at start', async () => {
    const update = handle([]);
    let answer: () => Promise<UpdateHandle | null> = async () => update;
    const store = createUpdaterStore(shellWith(() => answer()));
    await store.getState().check();
    expect(store.getState()).toMatchObject({ status: 'available', version: '0.18.0', progress: null, update });

    answer = async () => null;
    await store.getState().check();
    expect(store.getState()).toMatchObject({ status: 'idle', version: null, update: null });
    expect(toasts.notify).not.toHaveBeenCalled();
    await store.getState().check({ silent: false });
    expect(toasts.notify).toHaveBeenCalledWith("You're on the latest version.");

    answer = async () => Promise.reject(new Error('network error: no route to host'));
    await store.getState().check();
    expect(store.getState().status).toBe('error');
    expect(toasts.notifyError).not.toHaveBeenCalled();
    await store.getState().check({ silent: false });
    expect(toasts.notifyError).toHaveBeenLastCalledWith('network error: no route to host');
    answer = async () => Promise.reject('not an error object');
    await store.getState().check({ silent: false });
    expect(toasts.notifyError).toHaveBeenLastCalledWith('Update check failed.');
  });

  it('is ignored while a check, a download or an install runs', async () => {
    const gate = deferred();
    const update = handle([{ event: 'Started', data: {} }], () => gate.promise);
    const check = vi.fn(async () => update as UpdateHandle | null);
    const store = createUpdaterStore(shellWith(check));
    await store.getState().check();
    const downloading = store.getState().download();
    expect(store.getState().status).toBe('downloading');
    await store.getState().check({ silent: false });
    expect(check).toHaveBeenCalledTimes(1);
    expect(store.getState().status).toBe('downloading');
    gate.resolve(null);
    await downloading;
    expect(store.getState().status).toBe('ready');
  });
});

describe('download', () => {
  it('counts the bytes against the announced length', async () => {
    const seen: (number | null)[] = [];
    const store = createUpdaterStore(
      shellWith(async () =>
        handle([
          { event: 'Started', data: { contentLength: 400 } },
          { event: 'Progress', data: { chunkLength: 100 } },
          { event: 'Progress', data: { chunkLength: 200 } },
          { event: 'Progress', data: { chunkLength: 500 } },
        ]),
      ),
    );
    await store.getState().check();
    const stop = store.subscribe((s) => seen.push(s.progress));
    await store.getState().download();
    stop();
    expect(seen).toEqual([0, 0, 25, 75, 100, 100]);
    expect(store.getState()).toMatchObject({ status: 'ready', progress: 100 });
  });

  it('stays unknown without a length until it finishes', async () => {
    const seen: (number | null)[] = [];
    const store = createUpdaterStore(
      shellWith(async () =>
        handle([
          { event: 'Started', data: {} },
          { event: 'Progress', data: { chunkLength: 4096 } },
          { event: 'Finished' },
        ]),
      ),
    );
    await store.getState().check();
    const stop = store.subscribe((s) => seen.push(s.progress));
    await store.getState().download();
    stop();
    expect(seen).toEqual([0, null, 100, 100]);
  });

  it('goes back to available with the message when it fails', async () => {
    const store = createUpdaterStore(
      shellWith(async () =>
        handle([], async () => Promise.reject(new Error("the update's signature does not verify"))),
      ),
    );
    await store.getState().check();
    await store.getState().download();
    expect(store.getState()).toMatchObject({ status: 'available', progress: null });
    expect(toasts.notifyError).toHaveBeenCalledWith("the update's signature does not verify");
  });
});

describe('restart and install', () => {
  it('installs, then restarts; a failure leaves it ready to try again', async () => {
    const restart = vi.fn(async () => null);
    const update = handle([]);
    const store = createUpdaterStore(shellWith(async () => update, restart));
    await store.getState().restartAndInstall();
    expect(update.installs).toBe(0);
    await store.getState().check();
    await store.getState().restartAndInstall();
    expect(update.installs).toBe(0);
    await store.getState().download();
    await store.getState().restartAndInstall();
    expect(update.installs).toBe(1);
    expect(restart).toHaveBeenCalledTimes(1);
    expect(store.getState().status).toBe('installing');

    update.install = async () => Promise.reject(new Error('This copy of Vaskel was installed by a package manager'));
    store.setState({ status: 'ready' });
    await store.getState().restartAndInstall();
    expect(store.getState().status).toBe('ready');
    expect(toasts.notifyError).toHaveBeenLastCalledWith('This copy of Vaskel was installed by a package manager');
    update.install = async () => Promise.reject({});
    await store.getState().restartAndInstall();
    expect(toasts.notifyError).toHaveBeenLastCalledWith('Update failed to install.');
  });
});
