// @vitest-environment happy-dom
// Every key the settings window lists runs what its row says: each row's
// key caps are read as the key events they stand for, pressed into the main
// window's key handler, and the effect is checked against the row's action.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import type { View } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { en } from '../../texts/en';
import { handleMainKey } from './shortcuts';
import { currentZoom } from '../../models/appearance/appearance';
import { MAIN_ACTIONS, type ActionId } from '../../features/shortcuts/actions';

const entries = vi.hoisted(() => ({
  createNote: vi.fn(async () => null),
  openDailyNote: vi.fn(async () => null),
  chooseExternalNotes: vi.fn(async () => {}),
}));
const navigation = vi.hoisted(() => ({
  closeTab: vi.fn(),
  focusPane: vi.fn(() => true),
  focusNextPane: vi.fn(() => true),
  stepHistory: vi.fn(() => true),
  openToSide: vi.fn(),
}));
vi.mock('../../stores/vaultEntries', async (actual) => ({ ...(await actual<object>()), ...entries }));
vi.mock('../../stores/navigation', () => navigation);

let sent: string[];
const cycleTheme = vi.fn();
const note = { kind: 'vault', rel: 'Letters/Dear.md' } as const;
const noteView: View = { type: 'note', note };

beforeEach(() => {
  sent = [];
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command) => {
      sent.push(command);
      return null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  vi.clearAllMocks();
  // Every action can run: a ready vault showing a note, split in two.
  useVaultStore.setState({ status: 'ready', view: noteView, cycleTheme });
  useTabStore.setState({ split: { panes: [note, note], sizes: [0.5, 0.5], histories: [] } });
  useUiStore.setState({
    paletteOpen: false,
    paletteAside: false,
    searchOpen: false,
    sidebarHidden: false,
    focusMode: false,
    paragraphFocus: false,
  });
});
afterEach(() => setTransport(null));

const ui = () => useUiStore.getState();

// A row's caps as the key events they stand for: "1–4" is four keys,
// "= / −" two; ⌘ arrives as Control or as Command.
function eventsOf(caps: readonly string[]): KeyboardEvent[] {
  const shift = caps.includes('⇧');
  const alt = caps.includes('⌥');
  const mod = caps.includes('⌘');
  const [last, ...more] = caps.filter((c) => !['⌘', '⇧', '⌥'].includes(c));
  expect(more).toEqual([]);
  const keys = last.split(' / ').flatMap((k) => {
    const range = k.match(/^(\d)–(\d)$/);
    if (!range) return [k];
    return Array.from({ length: Number(range[2]) - Number(range[1]) + 1 }, (_, i) => String(Number(range[1]) + i));
  });
  const named: Record<string, string> = { '↑': 'ArrowUp', '↓': 'ArrowDown', '−': '-' };
  return keys.flatMap((k) => {
    const key = named[k] ?? (shift ? k.toUpperCase() : k.toLowerCase());
    const base = { key, shiftKey: shift, altKey: alt, cancelable: true };
    return mod
      ? [
          new KeyboardEvent('keydown', { ...base, ctrlKey: true }),
          new KeyboardEvent('keydown', { ...base, metaKey: true }),
        ]
      : [new KeyboardEvent('keydown', base)];
  });
}

// What each row's action does, seen from outside. `null`: the note's
// editor takes the key, so the window leaves it to the page.
const effects: Record<ActionId, ((key: string) => void) | null> = {
  palette: () => expect(ui().paletteOpen).toBe(true),
  newNote: () => expect(entries.createNote).toHaveBeenCalledWith('Letters'),
  dailyNote: () => expect(entries.openDailyNote).toHaveBeenCalledOnce(),
  openFile: () => expect(entries.chooseExternalNotes).toHaveBeenCalledOnce(),
  find: null,
  search: () => expect(ui().searchOpen).toBe(true),
  back: () => expect(navigation.stepHistory).toHaveBeenCalledWith('back'),
  forward: () => expect(navigation.stepHistory).toHaveBeenCalledWith('forward'),
  split: () => expect([ui().paletteOpen, ui().paletteAside]).toEqual([true, true]),
  paneJump: (key) => expect(navigation.focusPane).toHaveBeenCalledWith(Number(key) - 1),
  paneNext: () => expect(navigation.focusNextPane).toHaveBeenCalledOnce(),
  moveUp: null,
  moveDown: null,
  sidebar: () => expect(ui().sidebarHidden).toBe(true),
  focus: () => expect(ui().focusMode).toBe(true),
  paragraphFocus: () => expect(ui().paragraphFocus).toBe(true),
  zoom: (key) => expect(currentZoom()).toBe(key === '=' ? 1.1 : 0.9),
  zoomReset: () => expect(currentZoom()).toBe(1),
  theme: () => expect(cycleTheme).toHaveBeenCalledOnce(),
  settings: () => expect(sent).toContain('open_settings_window'),
  closeTab: () => expect(navigation.closeTab).toHaveBeenCalledWith(note),
};

const cases = MAIN_ACTIONS.flatMap((a) =>
  eventsOf(a.keys).map((ev) => [en[a.label], a.keys.join(' '), ev.ctrlKey ? 'Ctrl' : 'Cmd', a.id, ev] as const),
);

it('lists each action once, every one with its check', () => {
  expect(MAIN_ACTIONS.map((a) => a.id).sort()).toEqual(Object.keys(effects).sort());
});

it.each(cases)('"%s" %s (⌘ as %s)', (_label, _keys, _mod, id, ev) => {
  // Zoom starts from 100 %, so one step shows its direction.
  if (id === 'zoom') handleMainKey(new KeyboardEvent('keydown', { key: '0', ctrlKey: true }));
  const effect = effects[id];
  expect(handleMainKey(ev)).toBe(effect !== null);
  if (effect) effect(ev.key.toLowerCase());
});

// Without a vault, a view or a split the keys that need one are left to
// the page; the rest still act.
describe('with nothing to act on', () => {
  const needs: ActionId[] = [
    'newNote',
    'dailyNote',
    'openFile',
    'search',
    'back',
    'forward',
    'split',
    'paneJump',
    'paneNext',
    'closeTab',
  ];
  beforeEach(() => {
    useVaultStore.setState({ status: 'loading', view: null });
    useTabStore.setState({ split: null });
  });
  it.each(cases)('"%s" %s (⌘ as %s)', (_label, _keys, _mod, id, ev) => {
    expect(handleMainKey(ev)).toBe(effects[id] !== null && !needs.includes(id));
  });
});

it('leaves keys it does not list to the page', () => {
  for (const ev of [
    { key: 'k', ctrlKey: true, altKey: true },
    { key: '1', ctrlKey: true, shiftKey: true },
    { key: 'z', ctrlKey: true },
    { key: 'k' },
  ])
    expect(handleMainKey(new KeyboardEvent('keydown', ev))).toBe(false);
});
