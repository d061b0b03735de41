// The backup rows' model: what `get_backup` and its siblings answer, read
// defensively, and the words of the "Automatic backup" hint.
import type { Language, Translate } from '../../texts';

export interface BackupRecord {
  atMs: number;
  ok: boolean;
  detail: string;
  size: number;
}

export interface BackupInfo {
  folder: string | null;
  suggestions: { label: string; path: string }[];
  last: BackupRecord | null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

function asRecord(v: unknown): BackupRecord | null {
  if (!isRecord(v)) return null;
  return {
    atMs: typeof v.atMs === 'number' ? v.atMs : 0,
    ok: v.ok === true,
    detail: typeof v.detail === 'string' ? v.detail : '',
    size: typeof v.size === 'number' ? v.size : 0,
  };
}

// Null for an answer that is no backup state at all.
export function asBackupInfo(v: unknown): BackupInfo | null {
  if (!isRecord(v)) return null;
  const suggestions = Array.isArray(v.suggestions) ? v.suggestions : [];
  return {
    folder: typeof v.folder === 'string' && v.folder !== '' ? v.folder : null,
    suggestions: suggestions.flatMap((s) =>
      isRecord(s) && typeof s.label === 'string' && typeof s.path === 'string'
        ? [{ label: s.label, path: s.path }]
        : [],
    ),
    last: asRecord(v.last),
  };
}

const MB = 1_048_576;

// Below a megabyte the kilobytes, rounded and at least 1; else the
// megabytes with one decimal.
export function backupSize(bytes: number): string {
  if (bytes < MB) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}

export function backupWhen(ms: number, language: Language): string {
  try {
    return new Intl.DateTimeFormat(language, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(ms));
  } catch {
    return new Date(ms).toLocaleString();
  }
}

export interface BackupStatus {
  text: string;
  failed: boolean;
}

export function backupStatus(last: BackupRecord | null, language: Language, t: Translate): BackupStatus {
  if (!last) return { text: t('settings.backup.never'), failed: false };
  if (!last.ok) return { text: t('settings.backup.failed', { error: last.detail }), failed: true };
  return {
    text: t('settings.backup.last', { when: backupWhen(last.atMs, language), size: backupSize(last.size) }),
    failed: false,
  };
}

// The chips offered besides the folder in use.
export function otherSuggestions(info: BackupInfo): BackupInfo['suggestions'] {
  return info.suggestions.filter((s) => s.path !== info.folder);
}
