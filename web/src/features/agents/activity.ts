// What agents did, read from the vault's activity log: each event's class
// and sentence, who is active, which notes are being touched, and the
// stretches of work the activity window lists.
import type { Json } from '../../ipc/types';
import type { Translate } from '../../texts';
import { longDay } from './clock';

export type AgentEvent =
  | { kind: 'claim'; at: number; agent: string; rel: string; title: string }
  | { kind: 'write'; at: number; agent: string; rel: string; before: number | null }
  | { kind: 'call'; at: number; agent: string; tool: string; rel: string | null; ok: boolean }
  | { kind: 'status'; at: number; agent: string; text: string };

export type ActivityClass =
  'claim' | 'edit' | 'status' | 'refused' | 'read' | 'look' | 'move' | 'delete' | 'show' | 'other';

// An agent counts as active this long after its last event, longer when it said what it does.
export const ACTIVE_MS = 20_000;
export const ACTIVE_WITH_STATUS_MS = 60_000;
// A note counts as touched this long after an agent's event on it.
export const TOUCH_MS = 60_000;
// A gap longer than this ends a stretch of work.
export const STRETCH_GAP_MS = 900_000;

const READS = new Set(['read_note', 'read_section', 'get_outline', 'get_backlinks', 'get_daily_note']);
const LOOKS = new Set([
  'search_notes',
  'list_notes',
  'list_tasks',
  'list_projects',
  'list_issues',
  'next_issue',
  'vault_info',
]);

const str = (v: Json | undefined): string | null => (typeof v === 'string' ? v : null);
const num = (v: Json | undefined): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// The log's records as the back end sends them; anything malformed is left out.
export function parseEvents(list: unknown): AgentEvent[] {
  if (!Array.isArray(list)) return [];
  const out: AgentEvent[] = [];
  for (const item of list) {
    if (item === null || typeof item !== 'object' || Array.isArray(item)) continue;
    const r = item as Record<string, Json>;
    const at = num(r.at);
    const agent = str(r.agent);
    if (at === null || agent === null) continue;
    if (r.kind === 'claim') {
      const rel = str(r.rel);
      if (rel !== null) out.push({ kind: 'claim', at, agent, rel, title: str(r.title) ?? '' });
    } else if (r.kind === 'write') {
      const rel = str(r.rel);
      if (rel !== null) out.push({ kind: 'write', at, agent, rel, before: num(r.before) });
    } else if (r.kind === 'call') {
      out.push({ kind: 'call', at, agent, tool: str(r.tool) ?? '', rel: str(r.rel), ok: r.ok === true });
    } else if (r.kind === 'status') {
      out.push({ kind: 'status', at, agent, text: str(r.text) ?? '' });
    }
  }
  return out;
}

export function activityClass(ev: AgentEvent): ActivityClass {
  if (ev.kind === 'claim') return 'claim';
  if (ev.kind === 'write') return 'edit';
  if (ev.kind === 'status') return 'status';
  if (!ev.ok) return 'refused';
  if (READS.has(ev.tool)) return 'read';
  if (LOOKS.has(ev.tool)) return 'look';
  if (ev.tool === 'rename_note' || ev.tool === 'move_note') return 'move';
  if (ev.tool === 'delete_note') return 'delete';
  if (ev.tool === 'open_in_app') return 'show';
  if (ev.tool === 'create_folder') return 'edit';
  return 'other';
}

// The note an event concerns; status events concern none.
export function eventNote(ev: AgentEvent): string | null {
  if (ev.kind === 'status') return null;
  return ev.rel || null;
}

// A note's short name: the last segment of its path without ".md".
export function shortName(rel: string): string {
  const last = rel.split('/').pop() ?? rel;
  return last.replace(/\.md$/i, '');
}

const SENTENCE = {
  claim: 'activity.claim',
  edit: 'activity.edit',
  read: 'activity.read',
  look: 'activity.look',
  move: 'activity.move',
  delete: 'activity.delete',
  show: 'activity.show',
  refused: 'activity.refused',
  other: 'activity.other',
} as const;

export function activitySentence(ev: AgentEvent, t: Translate): string {
  const who = ev.agent;
  if (ev.kind === 'status') {
    const text = ev.text.trim();
    return text ? t('activity.status', { who, text }) : t('activity.statusDone', { who });
  }
  const rel = eventNote(ev);
  const tool = ev.kind === 'call' ? ev.tool : '';
  const note = ev.kind === 'claim' ? ev.title : rel ? shortName(rel) : tool;
  return t(SENTENCE[activityClass(ev) as keyof typeof SENTENCE], { who, note, tool });
}

export interface Presence {
  agent: string;
  status: string | null;
  last: AgentEvent;
}

export interface Touch {
  agent: string;
  at: number;
  edit: boolean;
}

// Each agent's newest event and what it last said it was doing.
export function updatePresence(
  presence: Readonly<Record<string, Presence>>,
  events: readonly AgentEvent[],
): Record<string, Presence> {
  const next = { ...presence };
  for (const ev of events) {
    const status = ev.kind === 'status' ? ev.text.trim() || null : (next[ev.agent]?.status ?? null);
    next[ev.agent] = { agent: ev.agent, status, last: ev };
  }
  return next;
}

// The agents active at `now`, the most recent first.
export function activeAgents(presence: Readonly<Record<string, Presence>>, now: number): Presence[] {
  return Object.values(presence)
    .filter((p) => now - p.last.at < (p.status ? ACTIVE_WITH_STATUS_MS : ACTIVE_MS))
    .sort((a, b) => b.last.at - a.last.at);
}

// Touches older than a minute go; then each recent event on a note, other
// than a refusal or a deletion, becomes that note's touch.
export function updateTouched(
  touched: Readonly<Record<string, Touch>>,
  events: readonly AgentEvent[],
  now: number,
): Record<string, Touch> {
  const next: Record<string, Touch> = {};
  for (const [rel, touch] of Object.entries(touched)) if (now - touch.at < TOUCH_MS) next[rel] = touch;
  for (const ev of events) {
    const rel = eventNote(ev);
    const cls = activityClass(ev);
    if (!rel || cls === 'refused' || cls === 'delete' || now - ev.at >= TOUCH_MS) continue;
    next[rel] = { agent: ev.agent, at: ev.at, edit: cls === 'edit' || cls === 'move' };
  }
  return next;
}

// The touches still recent at `now`, or null when none had to go.
export function pruneTouched(touched: Readonly<Record<string, Touch>>, now: number): Record<string, Touch> | null {
  let dropped = false;
  const next: Record<string, Touch> = {};
  for (const [rel, touch] of Object.entries(touched)) {
    if (now - touch.at < TOUCH_MS) next[rel] = touch;
    else dropped = true;
  }
  return dropped ? next : null;
}

export interface Stretch {
  agent: string;
  status: string | null;
  start: number;
  end: number;
  // Newest first.
  events: AgentEvent[];
}

// One agent's run of work: events less than 15 minutes apart, cut where it
// said something new; a status opens a stretch that carries it, and an
// empty status just ends one. Newest end first.
export function stretchesOf(events: readonly AgentEvent[]): Stretch[] {
  const oldestFirst = [...events].sort((a, b) => a.at - b.at);
  const open = new Map<string, Stretch>();
  const closed: Stretch[] = [];
  const close = (agent: string) => {
    const s = open.get(agent);
    if (!s) return;
    open.delete(agent);
    if (s.events.length || s.status) closed.push(s);
  };
  for (const ev of oldestFirst) {
    const current = open.get(ev.agent);
    if (current && ev.at - current.end > STRETCH_GAP_MS) close(ev.agent);
    if (ev.kind === 'status') {
      close(ev.agent);
      const text = ev.text.trim();
      if (text) open.set(ev.agent, { agent: ev.agent, status: text, start: ev.at, end: ev.at, events: [] });
      continue;
    }
    let s = open.get(ev.agent);
    if (!s) {
      s = { agent: ev.agent, status: null, start: ev.at, end: ev.at, events: [] };
      open.set(ev.agent, s);
    }
    s.end = ev.at;
    s.events.unshift(ev);
  }
  for (const agent of [...open.keys()]) close(agent);
  return closed.sort((a, b) => b.end - a.end);
}

// What a stretch was about: its status, else its first edit or claim, else its first event.
export function stretchSummary(s: Stretch, t: Translate): { text: string; said: boolean } {
  if (s.status) return { text: s.status, said: true };
  const oldest = [...s.events].reverse();
  const first = oldest.find((e) => activityClass(e) === 'edit' || activityClass(e) === 'claim') ?? oldest[0];
  return { text: first ? activitySentence(first, t) : '', said: false };
}

// "under a minute", "{count} min" or "{count} h {minutes} min".
export function stretchLength(ms: number, t: Translate): string {
  const minutes = Math.round(ms / 60_000);
  if (minutes < 1) return t('activity.moments');
  if (minutes < 60) return t('activity.minutes', { count: minutes });
  return t('activity.hours', { count: Math.floor(minutes / 60), minutes: minutes % 60 });
}

// The day heading of a stretch: long month name, day and short weekday, local time.
export function dayHeading(ms: number, language: string): string {
  return longDay(ms, language);
}
