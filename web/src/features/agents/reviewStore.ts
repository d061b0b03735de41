// The notes agents changed since the user last opened them, per vault.
// Writes at or before the vault's baseline (the moment it was first opened
// in this web view) never count; opening a note marks it seen.
import { create } from 'zustand';
import { readStored, writeStored } from '../../lib/storage';
import { commandClient } from '../../ipc/commands';

// Seen marks older than this are dropped when stored.
export const SEEN_KEEP_MS = 2_592_000_000;

export interface NoteWrite {
  rel: string;
  agent: string;
  at: number;
}

export interface Pending {
  agent: string;
  at: number;
}

export interface ReviewState {
  root: string;
  baseline: number;
  seen: Record<string, number>;
  pending: Record<string, Pending>;
  load(root: string): Promise<void>;
  noteWrites(writes: readonly NoteWrite[]): void;
  markSeen(rel: string): void;
  markAllSeen(): void;
}

export const reviewKey = (root: string) => `vaskel:review:${root}`;

// The stored record, or null when what is stored is not one.
export function readReview(raw: string | null): { baseline: number; seen: Record<string, number> } | null {
  if (raw === null) return null;
  let v: unknown;
  try {
    v = JSON.parse(raw);
  } catch {
    return null;
  }
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
  const { baseline, seen } = v as { baseline?: unknown; seen?: unknown };
  if (typeof baseline !== 'number' || !Number.isFinite(baseline)) return null;
  if (seen === null || typeof seen !== 'object' || Array.isArray(seen)) return null;
  const marks: Record<string, number> = {};
  for (const [rel, at] of Object.entries(seen as Record<string, unknown>)) {
    if (typeof at === 'number' && Number.isFinite(at)) marks[rel] = at;
  }
  return { baseline, seen: marks };
}

// The writes that count, onto `pending`: after the baseline and after the
// note was last seen; a note keeps its newest write.
export function takeWrites(
  pending: Readonly<Record<string, Pending>>,
  writes: readonly NoteWrite[],
  baseline: number,
  seen: Readonly<Record<string, number>>,
): Record<string, Pending> {
  const next = { ...pending };
  for (const w of writes) {
    if (!(w.at > baseline) || !(w.at > (seen[w.rel] ?? 0))) continue;
    const have = next[w.rel];
    if (!have || have.at < w.at) next[w.rel] = { agent: w.agent, at: w.at };
  }
  return next;
}

// What is stored: the baseline and the seen marks of the last 30 days.
export function reviewRecord(baseline: number, seen: Readonly<Record<string, number>>, now: number): string {
  const kept: Record<string, number> = {};
  for (const [rel, at] of Object.entries(seen)) if (now - at <= SEEN_KEEP_MS) kept[rel] = at;
  return JSON.stringify({ baseline, seen: kept });
}

export function asNoteWrites(list: unknown): NoteWrite[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((w) =>
    w && typeof w === 'object' && typeof w.rel === 'string' && typeof w.agent === 'string' && typeof w.at === 'number'
      ? [{ rel: w.rel, agent: w.agent, at: w.at }]
      : [],
  );
}

export const useReviewStore = create<ReviewState>((set, get) => {
  const store = () => {
    const s = get();
    if (s.root) writeStored(reviewKey(s.root), reviewRecord(s.baseline, s.seen, Date.now()));
  };
  return {
    root: '',
    baseline: 0,
    seen: {},
    pending: {},

    async load(root) {
      const stored = readReview(readStored(reviewKey(root)));
      const baseline = stored?.baseline ?? Date.now();
      set({ root, baseline, seen: stored?.seen ?? {}, pending: {} });
      if (!stored) store();
      try {
        const writes = asNoteWrites(await commandClient.agentWritesSince(baseline));
        const s = get();
        if (s.root !== root) return;
        set({ pending: takeWrites(s.pending, writes, s.baseline, s.seen) });
      } catch {
        // The list catches up with the next load.
      }
    },

    noteWrites(writes) {
      const s = get();
      if (!s.root || writes.length === 0) return;
      const pending = takeWrites(s.pending, writes, s.baseline, s.seen);
      if (Object.keys(pending).some((rel) => pending[rel] !== s.pending[rel])) set({ pending });
    },

    markSeen(rel) {
      const s = get();
      if (!s.pending[rel]) return;
      const pending = { ...s.pending };
      delete pending[rel];
      set({ pending, seen: { ...s.seen, [rel]: Date.now() } });
      store();
    },

    markAllSeen() {
      const s = get();
      const now = Date.now();
      const seen = { ...s.seen };
      for (const rel of Object.keys(s.pending)) seen[rel] = now;
      set({ pending: {}, seen });
      store();
    },
  };
});

// The review dot of a tree row: the agent of a pending note, or for a
// folder whether any pending note lies inside it.
export function pendingAgent(pending: Readonly<Record<string, Pending>>, rel: string): string | null {
  return pending[rel]?.agent ?? null;
}

export function folderHoldsPending(pending: Readonly<Record<string, Pending>>, folder: string): boolean {
  const prefix = `${folder}/`;
  return Object.keys(pending).some((rel) => rel.startsWith(prefix));
}

/** Who changed the note (or '' for a folder that holds such a note), or null. */
export function reviewOf(pending: Readonly<Record<string, Pending>>, rel: string, folder: boolean): string | null {
  return folder ? (folderHoldsPending(pending, rel) ? '' : null) : pendingAgent(pending, rel);
}
