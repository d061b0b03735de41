// What the import dialog shows and runs: the libraries the back end found,
// the report of one import, and how that report is announced.
import type { TextKey, TextValues } from '../../texts';

export type SourceKind = 'obsidian' | 'logseq' | 'iaWriter' | 'markdown';

export interface Source {
  kind: SourceKind;
  name: string;
  path: string;
  notes: number;
}

export interface ImportReport {
  folder: string;
  notes: number;
  images: number;
  files: number;
  unresolved: number;
}

export const KIND_LABEL: Record<SourceKind, TextKey> = {
  obsidian: 'import.app.obsidian',
  logseq: 'import.app.logseq',
  iaWriter: 'import.app.iaWriter',
  markdown: 'import.app.markdown',
};

const isKind = (v: unknown): v is SourceKind => typeof v === 'string' && Object.hasOwn(KIND_LABEL, v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0);

// The sources as listed; an entry that is not one (or a list that is not
// a list) is left out rather than shown half.
export function readSources(value: unknown): Source[] {
  if (!Array.isArray(value)) return [];
  const out: Source[] = [];
  for (const v of value as Record<string, unknown>[]) {
    if (!v || typeof v !== 'object' || !isKind(v.kind) || typeof v.path !== 'string' || v.path === '') continue;
    out.push({ kind: v.kind, name: typeof v.name === 'string' ? v.name : '', path: v.path, notes: count(v.notes) });
  }
  return out;
}

export function readReport(value: unknown): ImportReport {
  const v = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  return {
    folder: typeof v.folder === 'string' ? v.folder : '',
    notes: count(v.notes),
    images: count(v.images),
    files: count(v.files),
    unresolved: count(v.unresolved),
  };
}

export interface ImportNotice {
  text: [TextKey, TextValues];
  // Said only when some links were left as written.
  description: [TextKey, TextValues] | null;
}

export function importNotice(report: ImportReport): ImportNotice {
  return {
    text: ['import.done', { count: report.notes, folder: report.folder }],
    description: report.unresolved > 0 ? ['import.unresolved', { count: report.unresolved }] : null,
  };
}
