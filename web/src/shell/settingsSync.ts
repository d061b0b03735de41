// What a window does with the settings another window broadcast.
import { applyTypography } from '../models/appearance/appearance';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { applyLanguage, asLanguage } from '../texts';
import { listenSettings, type SettingsChange } from '../lib/broadcast';
import type { Unlisten } from '../ipc/shell';

export function applySettingsChange(change: SettingsChange): void {
  useVaultStore.getState().applyRemote(change);
  if (change.language !== undefined) applyLanguage(asLanguage(change.language));
  if (change.typography !== undefined) applyTypography(change.typography);
  if (typeof change.typewriterScroll === 'boolean') useUiStore.getState().setTypewriterScroll(change.typewriterScroll);
  if (typeof change.paragraphFocus === 'boolean') useUiStore.getState().setParagraphFocus(change.paragraphFocus);
}

// Listens until the returned function is called; a subscription that
// completes after that ends at once.
export function followSettings(): () => void {
  let stopped = false;
  let unlisten: Unlisten | null = null;
  void listenSettings(applySettingsChange).then((u) => {
    if (stopped) u();
    else unlisten = u;
  });
  return () => {
    stopped = true;
    unlisten?.();
  };
}
