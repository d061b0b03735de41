// Which release notes the main window shows: at start, those of the
// versions released since this web view last started the main window; on
// request, those of the running version.
import { readStored, writeStored } from '../../lib/storage';
import { useUiStore } from '../../stores/uiStore';
import { firstRun } from '../../texts';
import { RELEASES, type ReleaseRecord } from '../../models/updates/releases';
import { APP_VERSION, compareVersions } from '../../models/updates/version';

export const LAST_SEEN_KEY = 'vaskel:lastSeenVersion';

// The newest record not newer than `version`.
export function newestUpTo(version: string, releases: readonly ReleaseRecord[] = RELEASES): ReleaseRecord | null {
  return releases.find((r) => compareVersions(r.version, version) <= 0) ?? null;
}

// What the start shows, newest first: nothing on a first run, the running
// version's notes for an installation that never stored a version,
// everything released after the last seen version otherwise.
export function entriesAtStart(
  lastSeen: string | null,
  first: boolean,
  current: string = APP_VERSION,
  releases: readonly ReleaseRecord[] = RELEASES,
): ReleaseRecord[] {
  if (lastSeen === null) {
    if (first) return [];
    const newest = newestUpTo(current, releases);
    return newest ? [newest] : [];
  }
  if (compareVersions(lastSeen, current) >= 0) return [];
  return releases.filter((r) => compareVersions(r.version, lastSeen) > 0 && compareVersions(r.version, current) <= 0);
}

// Each time the vault becomes ready: the stored version is read and
// replaced by the running one, so each version's notes show once.
export function whatsNewAtStart(): void {
  const lastSeen = readStored(LAST_SEEN_KEY);
  writeStored(LAST_SEEN_KEY, APP_VERSION);
  const entries = entriesAtStart(lastSeen, firstRun);
  if (entries.length > 0) useUiStore.getState().setWhatsNew(entries);
}

// "What's new" on request (the palette, the settings' Show).
export function showWhatsNew(): void {
  const newest = newestUpTo(APP_VERSION);
  if (newest) useUiStore.getState().setWhatsNew([newest]);
}

// The dialog's header: one version, or the oldest and newest of the list.
export function rangeOf(entries: readonly ReleaseRecord[]): { single: string } | { from: string; to: string } | null {
  if (entries.length === 0) return null;
  if (entries.length === 1) return { single: entries[0].version };
  return { from: entries[entries.length - 1].version, to: entries[0].version };
}
