// @vitest-environment happy-dom
// The clean-up dialog against a recording back end: the list with its
// sizes, a scan that failed and its reload, and the two clicks on one
// button before anything goes to the Trash.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { useUiStore } from '../../stores/uiStore';
import { mount } from '../../testing/mount';
import { UnusedAssetsDialog } from './UnusedAssetsDialog';
import { readUnused } from './unusedAssets';

const shown = vi.hoisted(() => [] as string[]);
vi.mock('../../components/toast', () => ({
  toastError: (e: { message?: string }) => shown.push(`error: ${e?.message}`),
  notify: (text: string) => shown.push(text),
}));

const LIST = [
  { name: 'pasted-1.png', size: 20_480 },
  { name: 'old photo.jpg', size: 1_587 },
];

let calls: unknown[][];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;

beforeEach(() => {
  calls = [];
  shown.length = 0;
  answers = { list_unused_assets: () => LIST, trash_assets: ({ names }) => (names as string[]).length };
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      calls.push([command, args]);
      const answer = answers[command];
      return answer ? answer(args as Record<string, unknown>) : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  useUiStore.setState({ unusedAssetsOpen: true });
});
afterEach(() => {
  setTransport(null);
});

async function show() {
  await mount(<UnusedAssetsDialog />);
}

const q = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const rows = () => [...document.querySelectorAll<HTMLElement>('[data-testid="asset-row"]')].map((r) => r.textContent);
const click = (el: Element | null) =>
  act(async () => void el!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
const sent = (command: string) => calls.filter((c) => c[0] === command).map((c) => c[1]);
const button = () => q('assets-cleanup')!;
const state = () => [button().textContent, button().dataset.confirming];

it('lists every image with its size, and their number and total in the header', async () => {
  await show();
  expect(rows()).toEqual(['pasted-1.png20.0 KB', 'old photo.jpg1.5 KB']);
  expect(q('assets-summary')?.textContent).toBe('2 · 21.5 KB');
  expect(q('assets-dialog')?.textContent).toContain('Images move to the Trash and stay recoverable.');
  expect(state()).toEqual(['Clean up images', 'false']);
});

it('with nothing unused says so and offers no clean-up', async () => {
  answers.list_unused_assets = () => [];
  await show();
  expect(q('assets-empty')?.textContent).toBe('Nothing to clean up — every asset is referenced by a note.');
  expect(q('assets-summary')).toBeNull();
  expect(q('assets-cleanup')).toBeNull();
});

it('a scan that failed offers only a reload, which scans again', async () => {
  answers.list_unused_assets = () => Promise.reject({ kind: 'io', message: 'io error: not UTF-8' });
  await show();
  expect(q('assets-failed')?.textContent).toContain(
    "Couldn't scan the vault for references. Your images were not touched.",
  );
  expect(q('assets-cleanup')).toBeNull();
  expect(shown).toEqual([]);
  answers.list_unused_assets = () => LIST;
  await click(q('assets-reload'));
  expect(sent('list_unused_assets')).toHaveLength(2);
  expect(q('assets-failed')).toBeNull();
  expect(rows()).toHaveLength(2);
});

describe('the clean-up', () => {
  it('asks once more, then moves every listed image and says how many went', async () => {
    answers.trash_assets = () => 1;
    await show();
    await click(button());
    expect(state()).toEqual(['Confirm cleanup', 'true']);
    expect(button().className).toContain('bg-danger');
    expect(sent('trash_assets')).toEqual([]);
    await click(button());
    expect(sent('trash_assets')).toEqual([{ names: ['pasted-1.png', 'old photo.jpg'] }]);
    // The back end's count, not the list's length.
    expect(shown).toEqual(['Moved 1 images to the Trash']);
    expect(q('assets-empty')).not.toBeNull();
    expect(q('assets-cleanup')).toBeNull();
  });

  it('is cancelled when the button loses the focus between the clicks', async () => {
    await show();
    button().focus();
    await click(button());
    await act(async () => button().blur());
    expect(state()).toEqual(['Clean up images', 'false']);
    await click(button());
    expect(sent('trash_assets')).toEqual([]);
  });

  it('runs once while the Trash is at work, and a failure keeps the list', async () => {
    let refuse!: (e: unknown) => void;
    answers.trash_assets = () => new Promise((_, no) => (refuse = no));
    await show();
    await click(button());
    await click(button());
    expect(button().getAttribute('aria-disabled')).toBe('true');
    await click(button());
    expect(sent('trash_assets')).toHaveLength(1);
    await act(async () => refuse({ kind: 'io', message: 'io error: not UTF-8' }));
    expect(shown).toEqual(['error: io error: not UTF-8']);
    expect(rows()).toHaveLength(2);
    expect(state()).toEqual(['Clean up images', 'false']);
  });
});

it('reads only entries that name a file', () => {
  expect(readUnused([{ name: 'a.png', size: 3 }, { name: '', size: 1 }, { size: 2 }, { name: 'b.png' }, 7])).toEqual([
    { name: 'a.png', size: 3 },
    { name: 'b.png', size: 0 },
  ]);
  expect(readUnused(null)).toEqual([]);
});
