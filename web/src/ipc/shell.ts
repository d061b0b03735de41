// The shell's own script interface: this window's label, events between
// windows, window dragging, outside links. These go through the same
// transport as the commands, under the `shell:` names the shell's capability
// grants; they are not back-end commands.
import { toCommandError } from './errors';
import { labelFromSearch, transport, type EventHandler } from './transport';

async function shellCall<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await transport().invoke(`shell:${name}`, args)) as T;
  } catch (e) {
    throw toCommandError(e);
  }
}

// The label of the window this page runs in, or null when it cannot be read.
export function currentWindowLabel(): string | null {
  return labelFromSearch(window.location.search);
}

export type Unlisten = () => void;

// Listens to one event by name; the returned function ends the
// subscription.
export async function listen<T = unknown>(name: string, handler: (payload: T) => void): Promise<Unlisten> {
  const on: EventHandler = (event, payload) => {
    if (event === name) handler(payload as T);
  };
  return transport().subscribe(on);
}

// To every window, this one included.
export function emit(event: string, payload?: unknown): Promise<null> {
  return shellCall('event.emit', { event, payload: payload ?? null });
}

export function emitTo(target: string, event: string, payload?: unknown): Promise<null> {
  return shellCall('event.emit_to', { target, event, payload: payload ?? null });
}

// The running program's version.
export function appVersion(): Promise<string> {
  return shellCall('app.version');
}

export function startDragging(): Promise<null> {
  return shellCall('window.start_dragging');
}

export function toggleMaximize(): Promise<null> {
  return shellCall('window.internal_toggle_maximize');
}

// The shell draws the window buttons over the page; they take the page's
// light or dark look. Only the desktop shell has any.
export function setWindowTheme(theme: 'light' | 'dark'): Promise<null> {
  if (transport().kind !== 'desktop') return Promise.resolve(null);
  return shellCall('window.set_theme', { theme });
}

// http, https, mailto and tel addresses open with the system; the shell
// refuses every other scheme.
export function openUrl(url: string): Promise<null> {
  return shellCall('opener.open_url', { url });
}

export function exitApp(code = 0): Promise<null> {
  return shellCall('process.exit', { code });
}

export function restartApp(): Promise<null> {
  return shellCall('process.restart');
}

// The address the page loads a local file by: the desktop shell's asset
// scheme, or the dev host's /asset route. The back end serves only the
// folders it allowed (the vault's image store, external notes' folders).
const assetPrefix = () => (transport().kind === 'desktop' ? 'asset://localhost' : '/asset');

export function assetUrl(path: string): string {
  const encoded = path
    .replace(/\\/g, '/')
    .split('/')
    .map((segment) => encodeURIComponent(segment))
    .join('/');
  const absolute = encoded.startsWith('/') ? encoded : `/${encoded}`;
  return `${assetPrefix()}${absolute}`;
}

// The file an address made by `assetUrl` names; null for any other address.
export function assetPath(url: string): string | null {
  const prefix = assetPrefix();
  if (!url.startsWith(`${prefix}/`)) return null;
  try {
    return url
      .slice(prefix.length)
      .split('/')
      .map((segment) => decodeURIComponent(segment))
      .join('/');
  } catch {
    return null;
  }
}

// How a document handed to the back end names a file: the shell's asset
// address with the whole path encoded after it, which is how the back end
// reads an image's file back when it embeds it in a standalone document.
export function documentAssetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

// The desktop shell fills the system clipboard itself when a rich-text
// export ends (a page may only write there right after a key or a click);
// the dev host has no clipboard of its own.
export function shellFillsClipboard(): boolean {
  return transport().kind === 'desktop';
}

// Shows a file or folder in the system's file manager.
export function revealItemInDir(path: string): Promise<null> {
  return shellCall('opener.reveal_item_in_dir', { path });
}

// ---- The shell's updater --------------------------------------------------
// check answers null or a handle; the download's progress comes as events
// for the window that asked, each naming the handle it belongs to.

export interface UpdateInfo {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: Record<string, never> };

export const UPDATE_PROGRESS_EVENT = 'vaskel-update-progress';

export function checkForUpdate(): Promise<UpdateInfo | null> {
  return shellCall<UpdateInfo | null>('updater.check');
}

export async function downloadUpdate(rid: number, onEvent: (event: DownloadEvent) => void): Promise<null> {
  const stop = await listen<DownloadEvent & { rid?: unknown }>(UPDATE_PROGRESS_EVENT, (payload) => {
    if (payload && payload.rid === rid) onEvent(payload);
  });
  try {
    return await shellCall<null>('updater.download', { rid });
  } finally {
    stop();
  }
}

export function installUpdate(rid: number): Promise<null> {
  return shellCall<null>('updater.install', { rid });
}
