// Live agent activity: the tail of the vault's activity log read every few
// seconds, who is active, which notes are being touched, and following
// agents from note to note. It only reads the log, never writes it.
import { create } from 'zustand';
import { readStored, writeStored } from '../../lib/storage';
import { commandClient } from '../../ipc/commands';
import { useVaultStore } from '../../stores/vaultStore';
import {
  parseEvents,
  pruneTouched,
  updatePresence,
  updateTouched,
  type AgentEvent,
  type Presence,
  type Touch,
} from './activity';
import { useReviewStore, type NoteWrite } from './reviewStore';

export const ACTIVITY_POLL_MS = 2_000;
// The first read looks at no more than this many of the newest events.
export const SEED_EVENTS = 200;
const FOLLOW_KEY = 'vaskel:followAgents';

export interface ActivityState {
  root: string;
  offset: number;
  since: number;
  latest: AgentEvent | null;
  presence: Record<string, Presence>;
  touched: Record<string, Touch>;
  follow: boolean;
  seq: number;
  // The lines of the log the last read brought (after the first), counted
  // by `arrivals`, so a list on screen adds them rather than loading again.
  arrived: AgentEvent[];
  arrivals: number;
  windowOpen: boolean;
  poll(root: string): Promise<void>;
  prune(): void;
  setFollow(on: boolean): void;
  setWindowOpen(open: boolean): void;
}

// The vault note the active pane shows, if any.
export function shownVaultNote(): string | null {
  const view = useVaultStore.getState().view;
  return view?.type === 'note' && view.note.kind === 'vault' ? view.note.rel : null;
}

const writesOf = (events: readonly AgentEvent[]): NoteWrite[] =>
  events.flatMap((e) => (e.kind === 'write' ? [{ rel: e.rel, agent: e.agent, at: e.at }] : []));

// New writes go up for review, except to the note being looked at.
function review(writes: readonly NoteWrite[]) {
  if (writes.length === 0) return;
  const review = useReviewStore.getState();
  review.noteWrites(writes);
  const shown = shownVaultNote();
  if (shown && writes.some((w) => w.rel === shown)) review.markSeen(shown);
}

let inFlight: Promise<void> | null = null;

export const useActivityStore = create<ActivityState>((set, get) => ({
  root: '',
  offset: -1,
  since: 0,
  latest: null,
  presence: {},
  touched: {},
  follow: readStored(FOLLOW_KEY) === '1',
  seq: 0,
  arrived: [],
  arrivals: 0,
  windowOpen: false,

  poll(root) {
    if (get().root !== root) set({ root, offset: -1, since: 0, latest: null, presence: {}, touched: {}, arrived: [] });
    // One read at a time: the next one starts from where this one ends.
    if (inFlight) return inFlight;
    const run = async () => {
      const before = get();
      // Taken before the read: an event logged while it is on its way is
      // newer than this, so a first read that found nothing keeps it new.
      const asked = Date.now();
      let tail: { events?: unknown; offset?: unknown };
      try {
        tail = await commandClient.agentActivityTail(Math.max(0, before.offset));
      } catch {
        return;
      }
      const s = get();
      if (s.root !== root) return;
      const events = parseEvents(tail?.events);
      const offset = typeof tail?.offset === 'number' ? tail.offset : s.offset;
      const now = Date.now();
      if (s.offset < 0) {
        const seed = events.slice(-SEED_EVENTS);
        set({
          offset,
          since: events.length ? events[events.length - 1].at : asked,
          presence: updatePresence({}, seed),
          touched: updateTouched({}, seed, now),
        });
        // Writes between the review's load and this first read would be
        // missed otherwise; taking them again changes nothing.
        review(writesOf(seed));
        return;
      }
      if (events.length) set({ arrived: events, arrivals: s.arrivals + 1 });
      const fresh = events.filter((e) => e.at > s.since);
      if (fresh.length === 0) {
        if (offset !== s.offset) set({ offset });
        return;
      }
      const last = fresh[fresh.length - 1];
      set({
        offset,
        since: last.at,
        latest: last,
        seq: s.seq + 1,
        presence: updatePresence(s.presence, fresh),
        touched: updateTouched(s.touched, fresh, now),
      });
      const writes = writesOf(fresh);
      review(writes);
      const lastWrite = writes[writes.length - 1];
      if (get().follow && lastWrite && lastWrite.rel !== shownVaultNote()) {
        const vault = useVaultStore.getState();
        vault.expandTo(lastWrite.rel);
        vault.setView({ type: 'note', note: { kind: 'vault', rel: lastWrite.rel } });
      }
    };
    inFlight = run().finally(() => {
      inFlight = null;
    });
    return inFlight;
  },

  prune() {
    const next = pruneTouched(get().touched, Date.now());
    if (next) set({ touched: next });
  },

  setFollow(on) {
    writeStored(FOLLOW_KEY, on ? '1' : '0');
    set({ follow: on });
  },

  setWindowOpen: (open) => set({ windowOpen: open }),
}));
