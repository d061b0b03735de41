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
export function assetUrl(path: string): string {
  const encoded = path
    .replace(/\\/g, '/')
    .split('/')
    .map((segment) => encodeURIComponent(segment))
    .join('/');
  const absolute = encoded.startsWith('/') ? encoded : `/${encoded}`;
  return transport().kind === 'desktop' ? `asset://localhost${absolute}` : `/asset${absolute}`;
}
