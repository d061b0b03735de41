// @vitest-environment happy-dom
// The history panel against a recording back end: the list, the diff of a
// chosen snapshot, the two-step restore and what it sends, a failed
// restore, and answers that come too late.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { mount } from '../../testing/mount';
import { HistoryDialog } from './HistoryDialog';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../components/toast', () => ({
  toastError: (e: { message?: string }) => toasts.push(String(e?.message ?? e)),
  notify: () => {},
}));

let calls: string[];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;

const SNAPSHOTS = [
  { timestamp: new Date(2026, 0, 5, 9, 7).getTime(), size: 2048, agent: 'Claude' },
  { timestamp: new Date(2026, 0, 6, 14, 30).getTime(), size: 512 },
];

beforeEach(() => {
  calls = [];
  toasts.length = 0;
  answers = {
    note_history: () => SNAPSHOTS,
    read_history_snapshot: ({ timestamp }) => (timestamp === SNAPSHOTS[0].timestamp ? 'one\ntwo\n' : 'one\n'),
    read_note: () => 'one\nTWO\n',
  };
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      const a = args as Record<string, unknown>;
      calls.push(command === 'write_note' ? `write_note ${JSON.stringify(a.content)}` : command);
      const answer = answers[command];
      return answer ? answer(a) : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});
afterEach(() => {
  setTransport(null);
});

async function show(props: Partial<React.ComponentProps<typeof HistoryDialog>> = {}) {
  const log: string[] = [];
  await mount(
    <HistoryDialog
      rel="Plan.md"
      onClose={() => log.push('closed')}
      flushCurrent={async () => {
        log.push('flushed');
        calls.push('flush');
      }}
      onRestored={() => {
        log.push('restored');
      }}
      {...props}
    />,
  );
  return log;
}

const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel as string) as T | null;
const entries = () => [...document.querySelectorAll<HTMLButtonElement>('[data-testid="history-entry"]')];
const click = (el: Element | null) => act(async () => (el as HTMLElement).click());
const rows = () => [...document.querySelectorAll('[data-testid="history-diff"] .change-row')].map((r) => r.textContent);

describe('the history panel', () => {
  it('lists the snapshots newest first, with their size and the agent behind them', async () => {
    await show();
    expect(q('[data-testid="history-count"]')!.textContent).toBe('2 snapshots');
    const [newest, older] = entries();
    expect(newest.dataset.timestamp).toBe(String(SNAPSHOTS[1].timestamp));
    expect(newest.textContent).toContain('0.5 KB');
    expect(older.textContent).toContain('2.0 KB');
    expect(older.textContent).toContain("Holds Claude's changes");
    expect(older.querySelector('[data-agent-logo="claude"]')).not.toBeNull();
    expect(q('[data-testid="history-pick"]')!.textContent).toBe('Pick a snapshot to preview');
  });

  it('says so when there are no snapshots, also when the list cannot be read', async () => {
    answers.note_history = () => Promise.reject({ kind: 'io', message: 'io error: x' });
    await show();
    expect(q('[data-testid="history-empty"]')!.textContent).toBe(
      'No snapshots yet. Snapshots are taken automatically as notes change.',
    );
    expect(q('[data-testid="history-count"]')).toBeNull();
  });

  it('compares a chosen snapshot with the note as it is now, line by line', async () => {
    await show();
    await click(entries()[1]);
    expect(entries()[1].getAttribute('aria-pressed')).toBe('true');
    expect(rows()).toEqual(['one', '− two', '+ TWO', ' ']);
    expect(q('[data-testid="change-legend"]')!.textContent).toBe('− snapshot · + current');
  });

  it('restores only on the second click, saving the pane first and keeping the current text', async () => {
    const log = await show();
    await click(entries()[1]);
    const button = () => q<HTMLButtonElement>('[data-testid="history-restore"]')!;
    await click(button());
    expect(button().textContent).toBe('Confirm restore');
    // Leaving the button asks again.
    await act(async () => button().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(button().textContent).toBe('Restore');
    await click(button());
    calls.length = 0;
    await act(async () => {
      button().click();
      button().click();
    });
    expect(calls).toEqual(['flush', 'snapshot_note', 'read_history_snapshot', 'write_note "one\\ntwo\\n"']);
    expect(log).toEqual(['flushed', 'restored', 'closed']);
  });

  it('shows a failed restore and lets it be tried again', async () => {
    answers.write_note = () => Promise.reject({ kind: 'not_found', message: 'not found: Plan.md' });
    const log = await show();
    await click(entries()[0]);
    const button = () => q<HTMLButtonElement>('[data-testid="history-restore"]')!;
    await click(button());
    await click(button());
    expect(toasts).toEqual(['not found: Plan.md']);
    expect(button().getAttribute('aria-disabled')).toBe('false');
    expect(button().textContent).toBe('Restore');
    expect(log).toEqual(['flushed']);
  });

  it('keeps the diff of the entry chosen last when an earlier answer comes late', async () => {
    let late!: () => void;
    answers.read_history_snapshot = ({ timestamp }) =>
      timestamp === SNAPSHOTS[0].timestamp ? new Promise((ok) => (late = () => ok('late\n'))) : 'one\n';
    await show();
    await click(entries()[1]);
    await click(entries()[0]);
    await act(async () => late());
    expect(rows()).toEqual(['one', '+ TWO', ' ']);
    expect(entries()[0].getAttribute('aria-pressed')).toBe('true');
  });
});
