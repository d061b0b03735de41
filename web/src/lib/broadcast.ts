// The settings broadcast: a window that changes a preference tells the
// other windows on "vaskel:settings-changed". Each page signs what it sends
// with an id of its own and ignores its own messages.
import { emit, listen, type Unlisten } from '../ipc/shell';
import type { ImageUpload, VaultSnapshot } from '../ipc/types';

export const SETTINGS_EVENT = 'vaskel:settings-changed';

export interface SettingsChange {
  theme?: string;
  lightPalette?: string;
  darkPalette?: string;
  language?: string;
  outlineSound?: boolean;
  cursorAnimation?: boolean;
  typography?: unknown;
  typewriterScroll?: boolean;
  paragraphFocus?: boolean;
  imageUpload?: ImageUpload;
  vault?: VaultSnapshot;
}

// The current time in base 36, a dash and 8 random base-36 characters.
export function makePageSource(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  while (tail.length < 8) tail += Math.floor(random() * 36).toString(36);
  return `${now.toString(36)}-${tail}`;
}

export const pageSource = makePageSource();

export function broadcastSettings(change: SettingsChange): void {
  emit(SETTINGS_EVENT, { ...change, source: pageSource }).catch(() => {});
}

export function listenSettings(handler: (change: SettingsChange) => void): Promise<Unlisten> {
  return listen<SettingsChange & { source?: unknown }>(SETTINGS_EVENT, (payload) => {
    if (!payload || typeof payload !== 'object' || payload.source === pageSource) return;
    handler(payload);
  });
}
