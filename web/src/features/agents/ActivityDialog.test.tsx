// @vitest-environment happy-dom
// The activity window adds what each read of the log brings to the list it
// loaded, rather than loading the list again.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { mount } from '../../testing/mount';
import type { AgentEvent } from './activity';
import { ActivityDialog, WINDOW_EVENTS, withArrived } from './ActivityDialog';
import { useActivityStore } from './activityStore';

const write = (at: number, rel: string, agent = 'Claude'): AgentEvent =>
  ({ kind: 'write', at, agent, rel, before: null }) as AgentEvent;

describe('adding what arrived', () => {
  const a = write(1, 'a.md');
  const b = write(2, 'b.md');
  const c = write(3, 'c.md');
  it.each([
    ['new events go after the list', [a, b], [c], [a, b, c]],
    ['an event the list holds already is left out', [a, b], [{ ...b }, c], [a, b, c]],
    ['another event of the same moment is kept', [a, b], [write(2, 'b2.md')], [a, b, write(2, 'b2.md')]],
    ['an event logged late takes its place by time', [a, c], [b], [a, b, c]],
    ['nothing new keeps the list', [a, b], [{ ...a }], [a, b]],
  ])('%s', (_, list, arrived, want) => {
    expect(withArrived(list, arrived)).toEqual(want);
  });

  it('keeps the newest events of the window size', () => {
    const list = Array.from({ length: WINDOW_EVENTS }, (_, i) => write(i, `n${i}.md`));
    const next = withArrived(list, [write(WINDOW_EVENTS, 'last.md')]);
    expect(next).toHaveLength(WINDOW_EVENTS);
    expect(next[0]).toBe(list[1]);
    expect(next.at(-1)).toEqual(write(WINDOW_EVENTS, 'last.md'));
  });
});

describe('the activity window', () => {
  let loads = 0;
  beforeEach(() => {
    loads = 0;
    const fake: Transport = {
      kind: 'devhost',
      invoke: async (command) => {
        if (command !== 'agent_activity') return null;
        loads++;
        return [write(Date.now() - 2000, 'first.md')];
      },
      subscribe: () => () => {},
    };
    setTransport(fake);
    useActivityStore.setState({ arrived: [], arrivals: 0, windowOpen: true });
  });
  afterEach(() => setTransport(null));

  const sentences = () =>
    [...document.querySelectorAll('[data-testid="activity-line"]')].map((l) => l.getAttribute('data-kind'));

  it('shows a later read as new lines without loading again, each line drawn once', async () => {
    await mount(<ActivityDialog />);
    await act(async () => {});
    expect(sentences()).toEqual(['write']);
    const first = document.querySelector('[data-testid="activity-line"]');
    await act(async () => {
      useActivityStore.setState({ arrived: [write(Date.now(), 'second.md')], arrivals: 1 });
    });
    expect(loads).toBe(1);
    const lines = [...document.querySelectorAll('[data-testid="activity-line"]')];
    expect(lines).toHaveLength(2);
    expect(lines.map((l) => l.querySelector('[data-testid="activity-sentence"]')?.getAttribute('title'))).toEqual([
      'second.md',
      'first.md',
    ]);
    // The line already drawn is the same element.
    expect(lines[1]).toBe(first);
  });

  it('keeps what arrived while its own list was loading', async () => {
    let answer: (v: unknown) => void = () => {};
    setTransport({
      kind: 'devhost',
      invoke: (command) => (command === 'agent_activity' ? new Promise((r) => (answer = r)) : Promise.resolve(null)),
      subscribe: () => () => {},
    });
    await mount(<ActivityDialog />);
    const late = write(Date.now(), 'late.md');
    await act(async () => useActivityStore.setState({ arrived: [late], arrivals: 1 }));
    await act(async () => answer([write(Date.now() - 1000, 'loaded.md'), late]));
    const titles = [...document.querySelectorAll('[data-testid="activity-sentence"]')].map((s) =>
      s.getAttribute('title'),
    );
    expect(titles).toEqual(['late.md', 'loaded.md']);
  });
});
