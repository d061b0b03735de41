// The heads of notes, as note_heads returns them, kept by modification
// time for the window's life; shared by the library and the hover
// previews.
import { useSyncExternalStore } from 'react';
import { commandClient } from '../../ipc/commands';

interface Entry {
  ms: number;
  text: string;
}

const cache = new Map<string, Entry>();
const listeners = new Set<() => void>();
let version = 0;

function changed() {
  version++;
  for (const l of listeners) l();
}

export function cachedHead(rel: string, ms: number): string | null {
  const e = cache.get(rel);
  return e && e.ms === ms ? e.text : null;
}

// Fetches in one request every note whose entry is missing or stale; a
// failure is ignored (false), notes missing from the answer read as empty.
export async function loadHeads(notes: { rel: string; modifiedMs: number }[]): Promise<boolean> {
  const wanted = notes.filter((n) => cachedHead(n.rel, n.modifiedMs) === null);
  if (wanted.length === 0) return true;
  let answer: unknown;
  try {
    answer = await commandClient.noteHeads(wanted.map((n) => n.rel));
  } catch {
    return false;
  }
  const texts = new Map<string, string>();
  if (Array.isArray(answer)) {
    for (const h of answer as { rel?: unknown; text?: unknown }[]) {
      if (typeof h?.rel === 'string' && typeof h.text === 'string') texts.set(h.rel, h.text);
    }
  }
  for (const n of wanted) cache.set(n.rel, { ms: n.modifiedMs, text: texts.get(n.rel) ?? '' });
  changed();
  return true;
}

// One note's head, fetched when missing or stale; null when the fetch failed.
export async function noteHead(rel: string, ms: number): Promise<string | null> {
  await loadHeads([{ rel, modifiedMs: ms }]);
  return cachedHead(rel, ms);
}

// Re-renders the caller whenever a batch arrived.
export function useHeadsVersion(): number {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => version,
  );
}
