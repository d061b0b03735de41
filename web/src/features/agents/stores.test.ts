// @vitest-environment happy-dom
// The review list and the activity poll against a recording back end:
// what counts for review, what is stored, what a poll takes in and what
// it does with the writes it finds.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useActivityStore } from './activityStore';
import { readReview, reviewKey, reviewRecord, SEEN_KEEP_MS, useReviewStore } from './reviewStore';

let calls: [string, Record<string, unknown>][];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;

beforeEach(() => {
  calls = [];
  answers = {};
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      const a = args as Record<string, unknown>;
      calls.push([command, a]);
      const answer = answers[command];
      if (!answer) return null;
      return answer(a);
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  localStorage.clear();
  useTabStore.getState().clear();
  useVaultStore.setState({ status: 'ready', root: '/v', view: null, expanded: new Set() });
  useReviewStore.setState({ root: '', baseline: 0, seen: {}, pending: {} });
  useActivityStore.setState({
    root: '',
    offset: -1,
    since: 0,
    latest: null,
    presence: {},
    touched: {},
    follow: false,
    seq: 0,
    arrived: [],
    arrivals: 0,
  });
});
afterEach(() => setTransport(null));

const sent = (command: string) => calls.filter(([c]) => c === command).map(([, a]) => a);
const shown = () => {
  const v = useVaultStore.getState().view;
  return v?.type === 'note' && v.note.kind === 'vault' ? v.note.rel : null;
};

describe('the review list', () => {
  it('fixes the baseline at the first opening, stores it at once and counts only later writes', async () => {
    const before = Date.now();
    answers.agent_writes_since = ({ since }) => [
      { rel: 'new.md', agent: 'Claude', at: (since as number) + 5 },
      { rel: 'old.md', agent: 'Claude', at: since as number },
    ];
    await useReviewStore.getState().load('/v');
    const s = useReviewStore.getState();
    expect(s.baseline).toBeGreaterThanOrEqual(before);
    expect(sent('agent_writes_since')).toEqual([{ since: s.baseline }]);
    expect(Object.keys(s.pending)).toEqual(['new.md']);
    expect(readReview(localStorage.getItem(reviewKey('/v')))).toEqual({ baseline: s.baseline, seen: {} });
  });

  it('keeps the stored baseline and leaves out notes seen since their write', async () => {
    localStorage.setItem(reviewKey('/v'), JSON.stringify({ baseline: 1000, seen: { 'seen.md': 5000 } }));
    answers.agent_writes_since = () => [
      { rel: 'seen.md', agent: 'A', at: 4000 },
      { rel: 'again.md', agent: 'A', at: 6000 },
      { rel: 'seen.md', agent: 'B', at: 3000 },
    ];
    await useReviewStore.getState().load('/v');
    expect(useReviewStore.getState().baseline).toBe(1000);
    expect(useReviewStore.getState().pending).toEqual({ 'again.md': { agent: 'A', at: 6000 } });
  });

  it.each([
    ['not JSON', '{baseline'],
    ['no baseline', '{"seen":{}}'],
    ['a list', '[1,2]'],
    ['seen not an object', '{"baseline":5,"seen":3}'],
  ])('takes a stored record that is %s as nothing stored', async (_, raw) => {
    localStorage.setItem(reviewKey('/v'), raw);
    const before = Date.now();
    await useReviewStore.getState().load('/v');
    expect(useReviewStore.getState().baseline).toBeGreaterThanOrEqual(before);
  });

  it('drops the answer for a vault that is no longer the one loaded', async () => {
    let release!: () => void;
    answers.agent_writes_since = () =>
      new Promise((ok) => (release = () => ok([{ rel: 'a.md', agent: 'A', at: Date.now() + 10 }])));
    const first = useReviewStore.getState().load('/one');
    await Promise.resolve();
    answers.agent_writes_since = () => [];
    await useReviewStore.getState().load('/two');
    release();
    await first;
    expect(useReviewStore.getState()).toMatchObject({ root: '/two', pending: {} });
  });

  it('keeps the newest write of a note, forgets it once seen, and stores seen marks of 30 days only', () => {
    useReviewStore.setState({
      root: '/v',
      baseline: 100,
      seen: { 'ancient.md': Date.now() - SEEN_KEEP_MS - 1 },
      pending: {},
    });
    const review = useReviewStore.getState();
    review.noteWrites([
      { rel: 'a.md', agent: 'A', at: 300 },
      { rel: 'a.md', agent: 'B', at: 200 },
      { rel: 'b.md', agent: 'B', at: 50 },
    ]);
    expect(useReviewStore.getState().pending).toEqual({ 'a.md': { agent: 'A', at: 300 } });
    review.markSeen('nothing.md');
    expect(localStorage.getItem(reviewKey('/v'))).toBeNull();
    review.markSeen('a.md');
    const stored = readReview(localStorage.getItem(reviewKey('/v')))!;
    expect(Object.keys(stored.seen)).toEqual(['a.md']);
    expect(useReviewStore.getState().pending).toEqual({});
    // A write older than the seen mark no longer counts.
    review.noteWrites([{ rel: 'a.md', agent: 'A', at: 400 }]);
    expect(useReviewStore.getState().pending).toEqual({});
  });

  it('marks everything seen at once', () => {
    useReviewStore.setState({
      root: '/v',
      baseline: 0,
      seen: {},
      pending: { 'a.md': { agent: 'A', at: 1 }, 'b/c.md': { agent: 'A', at: 2 } },
    });
    useReviewStore.getState().markAllSeen();
    expect(useReviewStore.getState().pending).toEqual({});
    expect(Object.keys(useReviewStore.getState().seen).sort()).toEqual(['a.md', 'b/c.md']);
  });

  it('writes seen marks no older than 30 days', () => {
    const now = 10 * SEEN_KEEP_MS;
    expect(JSON.parse(reviewRecord(7, { keep: now - SEEN_KEEP_MS, drop: now - SEEN_KEEP_MS - 1 }, now))).toEqual({
      baseline: 7,
      seen: { keep: now - SEEN_KEEP_MS },
    });
  });
});

describe('the activity poll', () => {
  const ev = (kind: string, at: number, rest: Record<string, unknown>) => ({ kind, at, agent: 'Claude', ...rest });
  let log: Record<string, unknown>[];
  beforeEach(() => {
    log = [];
    answers.agent_activity_tail = ({ offset }) => ({ events: log.slice(offset as number), offset: log.length });
    useReviewStore.setState({ root: '/v', baseline: 0, seen: {}, pending: {} });
  });

  it('seeds from what is there without counting it as new, then takes only later events', async () => {
    const now = Date.now();
    log.push(
      ev('call', now - 120_000, { tool: 'read_note', rel: 'old.md', ok: true }),
      ev('call', now - 1000, { tool: 'read_note', rel: 'r.md', ok: true }),
    );
    await useActivityStore.getState().poll('/v');
    let s = useActivityStore.getState();
    expect(s).toMatchObject({ root: '/v', offset: 2, since: now - 1000, seq: 0, latest: null, arrivals: 0 });
    expect(Object.keys(s.touched)).toEqual(['r.md']);

    // An event at the same time as the newest one seen is not new.
    log.push(
      ev('write', now - 1000, { rel: 'same.md', before: null }),
      ev('write', now, { rel: 'w.md', before: null }),
    );
    await useActivityStore.getState().poll('/v');
    s = useActivityStore.getState();
    expect(s).toMatchObject({ offset: 4, since: now, seq: 1, latest: { rel: 'w.md' }, arrivals: 1 });
    // The window adds every new line, even one no newer than the last seen.
    expect(s.arrived.map((e) => e.at)).toEqual([now - 1000, now]);
    expect(sent('agent_activity_tail').map((a) => a.offset)).toEqual([0, 2]);
    expect(useReviewStore.getState().pending).toEqual({ 'w.md': { agent: 'Claude', at: now } });
    expect(s.touched['w.md']).toEqual({ agent: 'Claude', at: now, edit: true });
  });

  it('takes an event logged while a first read that found nothing was on its way', async () => {
    const pause = () => new Promise((r) => setTimeout(r, 5));
    answers.agent_activity_tail = async ({ offset }) => {
      const answer = { events: log.slice(offset as number), offset: log.length };
      await pause();
      log.push(ev('status', Date.now(), { text: 'Tidying the plan' }));
      await pause();
      return answer;
    };
    await useActivityStore.getState().poll('/v');
    answers.agent_activity_tail = ({ offset }) => ({ events: log.slice(offset as number), offset: log.length });
    await useActivityStore.getState().poll('/v');
    expect(useActivityStore.getState().presence.Claude?.status).toBe('Tidying the plan');
  });

  it('leaves no review dot for a write to the note on screen', async () => {
    await useActivityStore.getState().poll('/v');
    useVaultStore.getState().setView({ type: 'note', note: { kind: 'vault', rel: 'open.md' } });
    // After the first read, which found nothing and so took now as its newest time.
    log.push(
      ev('write', Date.now() + 10, { rel: 'open.md', before: null }),
      ev('write', Date.now() + 10, { rel: 'other.md', before: null }),
    );
    await useActivityStore.getState().poll('/v');
    expect(Object.keys(useReviewStore.getState().pending)).toEqual(['other.md']);
  });

  it('when following, opens the note written last unless it is already shown', async () => {
    await useActivityStore.getState().poll('/v');
    useActivityStore.getState().setFollow(true);
    expect(localStorage.getItem('vaskel:followAgents')).toBe('1');
    log.push(
      ev('write', Date.now() + 10, { rel: 'a/first.md', before: null }),
      ev('write', Date.now() + 11, { rel: 'a/second.md', before: null }),
    );
    await useActivityStore.getState().poll('/v');
    expect(shown()).toBe('a/second.md');
    expect(useVaultStore.getState().expanded.has('a')).toBe(true);
    const tabs = useTabStore.getState().tabs.length;
    log.push(ev('write', Date.now() + 12, { rel: 'a/second.md', before: null }));
    await useActivityStore.getState().poll('/v');
    expect(shown()).toBe('a/second.md');
    expect(useTabStore.getState().tabs.length).toBe(tabs);
    useActivityStore.getState().setFollow(false);
    log.push(ev('write', Date.now() + 13, { rel: 'third.md', before: null }));
    await useActivityStore.getState().poll('/v');
    expect(shown()).toBe('a/second.md');
  });

  it('starts over for another vault, and retries from the same offset after a failure', async () => {
    log.push(ev('write', Date.now(), { rel: 'a.md', before: null }));
    await useActivityStore.getState().poll('/v');
    expect(useActivityStore.getState().offset).toBe(1);
    answers.agent_activity_tail = () => Promise.reject({ kind: 'io', message: 'io error: gone' });
    await useActivityStore.getState().poll('/v');
    expect(useActivityStore.getState().offset).toBe(1);
    answers.agent_activity_tail = ({ offset }) => ({ events: log.slice(offset as number), offset: log.length });
    await useActivityStore.getState().poll('/w');
    expect(useActivityStore.getState()).toMatchObject({ root: '/w', offset: 1 });
    expect(sent('agent_activity_tail').map((a) => a.offset)).toEqual([0, 1, 0]);
  });
});
