// The images of the vault's image store that nothing refers to, as the
// clean-up dialog lists them.

export interface UnusedAsset {
  name: string;
  size: number;
}

// Entries that are not images of the store are left out; the back end
// checks every name again before it moves anything.
export function readUnused(value: unknown): UnusedAsset[] {
  if (!Array.isArray(value)) return [];
  const out: UnusedAsset[] = [];
  for (const v of value as Record<string, unknown>[]) {
    if (!v || typeof v !== 'object' || typeof v.name !== 'string' || v.name === '') continue;
    out.push({ name: v.name, size: typeof v.size === 'number' && Number.isFinite(v.size) && v.size > 0 ? v.size : 0 });
  }
  return out;
}

export const kilobytes = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;

export function totalSize(list: readonly UnusedAsset[]): number {
  return list.reduce((sum, a) => sum + a.size, 0);
}
