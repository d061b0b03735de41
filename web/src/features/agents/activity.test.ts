// What the activity views make of the log: classes and sentences, who is
// active, which notes are touched, and stretches of work.
import { describe, expect, it } from 'vitest';
import { lookup } from '../../texts';
import {
  activeAgents,
  activityClass,
  activitySentence,
  parseEvents,
  pruneTouched,
  stretchesOf,
  stretchLength,
  stretchSummary,
  updatePresence,
  updateTouched,
  type AgentEvent,
} from './activity';

const t = (key: string, values?: Record<string, string | number>) => lookup('en', key, values, true);
const call = (tool: string, rel: string | null = null, ok = true, at = 0, agent = 'Claude'): AgentEvent => ({
  kind: 'call',
  at,
  agent,
  tool,
  rel,
  ok,
});
const write = (rel: string, at = 0, agent = 'Claude'): AgentEvent => ({ kind: 'write', at, agent, rel, before: null });
const status = (text: string, at = 0, agent = 'Claude'): AgentEvent => ({ kind: 'status', at, agent, text });
const claim = (title: string, at = 0, agent = 'Claude'): AgentEvent => ({
  kind: 'claim',
  at,
  agent,
  rel: 'p/Tasks.md',
  title,
});

describe('reading the log', () => {
  it('keeps well-formed records and leaves out the rest', () => {
    const events = parseEvents([
      { kind: 'write', at: 5, agent: 'Claude', rel: 'a.md', before: 3 },
      { kind: 'call', at: 6, agent: 'Claude', tool: 'read_note', rel: null, ok: true },
      { kind: 'write', at: 'soon', agent: 'Claude', rel: 'a.md' },
      { kind: 'status', agent: 'Claude', text: 'x' },
      { kind: 'dance', at: 7, agent: 'Claude' },
      'nonsense',
      null,
    ]);
    expect(events).toEqual([
      { kind: 'write', at: 5, agent: 'Claude', rel: 'a.md', before: 3 },
      { kind: 'call', at: 6, agent: 'Claude', tool: 'read_note', rel: null, ok: true },
    ]);
    expect(parseEvents({ events: [] })).toEqual([]);
  });
});

describe('classes and sentences', () => {
  it.each<[AgentEvent, string, string]>([
    [status('  Tidying the inbox  '), 'status', 'Claude: Tidying the inbox'],
    [status('   '), 'status', 'Claude is done'],
    [claim('Fix the login'), 'claim', 'Claude claimed “Fix the login”'],
    [write('work/Plan.md'), 'edit', 'Claude edited Plan'],
    [call('update_note', 'Plan.md', false), 'refused', 'Claude was refused: update_note'],
    [call('read_note', 'notes/Ideas.md'), 'read', 'Claude read Ideas'],
    [call('get_daily_note'), 'read', 'Claude read get_daily_note'],
    [call('search_notes'), 'look', 'Claude looked through your notes'],
    [call('next_issue'), 'look', 'Claude looked through your notes'],
    [call('move_note', 'a/B.md'), 'move', 'Claude moved B'],
    [call('delete_note', 'Old.md'), 'delete', 'Claude deleted Old'],
    [call('open_in_app', 'Show.md'), 'show', 'Claude showed you Show'],
    [call('create_folder', 'Projects'), 'edit', 'Claude edited Projects'],
    [call('append_note', 'Log.md'), 'other', 'Claude used append_note'],
  ])('%j', (ev, cls, sentence) => {
    expect(activityClass(ev)).toBe(cls);
    expect(activitySentence(ev, t)).toBe(sentence);
  });
});

describe('presence', () => {
  it('keeps an agent that said what it does active for 60 s, one that did not for 20 s', () => {
    const p = updatePresence({}, [
      status('Writing', 0, 'A'),
      call('read_note', 'x.md', true, 1000, 'A'),
      call('read_note', 'y.md', true, 1000, 'B'),
    ]);
    expect(p.A.status).toBe('Writing');
    expect(p.B.status).toBeNull();
    expect(activeAgents(p, 20_999).map((a) => a.agent)).toEqual(['A', 'B']);
    expect(activeAgents(p, 21_000).map((a) => a.agent)).toEqual(['A']);
    expect(activeAgents(p, 61_000).map((a) => a.agent)).toEqual([]);
  });

  it('lists the most recent first, and an empty status clears what was said', () => {
    const p = updatePresence({}, [
      call('list_notes', null, true, 10, 'A'),
      call('list_notes', null, true, 20, 'B'),
      status('Busy', 5, 'C'),
    ]);
    expect(activeAgents(p, 30).map((a) => a.agent)).toEqual(['B', 'A', 'C']);
    expect(updatePresence(p, [status('', 40, 'C')]).C.status).toBeNull();
  });
});

describe('touched notes', () => {
  const now = 100_000;

  it('marks reads and changes of the last minute, never deletions or refusals', () => {
    const touched = updateTouched(
      {},
      [
        write('Edited.md', now - 1000),
        call('rename_note', 'Moved.md', true, now - 1000),
        call('read_note', 'Read.md', true, now - 1000),
        call('delete_note', 'Gone.md', true, now - 1000),
        call('update_note', 'Refused.md', false, now - 1000),
        call('read_note', 'Old.md', true, now - 60_000),
        status('hello', now),
      ],
      now,
    );
    expect(touched).toEqual({
      'Edited.md': { agent: 'Claude', at: now - 1000, edit: true },
      'Moved.md': { agent: 'Claude', at: now - 1000, edit: true },
      'Read.md': { agent: 'Claude', at: now - 1000, edit: false },
    });
  });

  it('drops touches older than a minute, and says when nothing had to go', () => {
    const touched = { 'a.md': { agent: 'A', at: 0, edit: true }, 'b.md': { agent: 'A', at: 30_000, edit: false } };
    expect(pruneTouched(touched, 59_999)).toBeNull();
    expect(pruneTouched(touched, 60_000)).toEqual({ 'b.md': touched['b.md'] });
    expect(updateTouched(touched, [], 60_000)).toEqual({ 'b.md': touched['b.md'] });
  });
});

describe('stretches of work', () => {
  const GAP = 900_000;

  it('end after a gap of more than 15 minutes, not at exactly 15', () => {
    expect(stretchesOf([write('a.md', 0), write('b.md', GAP)]).length).toBe(1);
    const apart = stretchesOf([write('a.md', 0), write('b.md', GAP + 1)]);
    expect(apart.map((s) => [s.start, s.end])).toEqual([
      [GAP + 1, GAP + 1],
      [0, 0],
    ]);
  });

  it('open with a status that they carry, end with an empty one, and list events newest first', () => {
    const s = stretchesOf([
      status('Sorting tasks', 0),
      call('read_note', 'a.md', true, 10),
      write('a.md', 20),
      status('', 30),
      write('b.md', 40),
    ]);
    expect(s.map((x) => ({ status: x.status, start: x.start, end: x.end, kinds: x.events.map((e) => e.at) }))).toEqual([
      { status: null, start: 40, end: 40, kinds: [40] },
      { status: 'Sorting tasks', start: 0, end: 20, kinds: [20, 10] },
    ]);
  });

  it('keep agents apart and drop a stretch left with nothing', () => {
    const s = stretchesOf([
      write('a.md', 10, 'A'),
      write('b.md', 20, 'B'),
      status('', 30, 'C'),
      write('c.md', 35, 'A'),
    ]);
    expect(s.map((x) => [x.agent, x.events.length])).toEqual([
      ['A', 2],
      ['B', 1],
    ]);
  });

  it('sum themselves up by their status, else their first edit or claim, else their first event', () => {
    const [said] = stretchesOf([status('Reviewing', 0), write('a.md', 1)]);
    expect(stretchSummary(said, t)).toEqual({ text: 'Reviewing', said: true });
    const [edits] = stretchesOf([call('read_note', 'a.md', true, 0), write('Plan.md', 1), claim('Later', 2)]);
    expect(stretchSummary(edits, t)).toEqual({ text: 'Claude edited Plan', said: false });
    const [reads] = stretchesOf([call('read_note', 'a.md', true, 0), call('search_notes', null, true, 1)]);
    expect(stretchSummary(reads, t)).toEqual({ text: 'Claude read a', said: false });
  });

  it.each([
    [0, 'under a minute'],
    [29_999, 'under a minute'],
    [30_000, '1 min'],
    [59 * 60_000, '59 min'],
    [60 * 60_000, '1 h 0 min'],
    [125 * 60_000 + 20_000, '2 h 5 min'],
  ])('last %i ms: %s', (ms, text) => expect(stretchLength(ms, t)).toBe(text));
});
