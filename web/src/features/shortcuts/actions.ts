// The main window's actions that have keys, one entry per row of the
// settings window's list of shortcuts and in its order. The window's key
// handler finds a key here; the shortcut bar, the palette's hints and the
// start panel show the keys written here.
import { toast } from 'sonner';
import { notify, toastError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import type { View } from '../../ipc/types';
import { useSearchStore } from '../../stores/searchStore';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { chooseExternalNotes, createNote, openDailyNote } from '../../stores/vaultEntries';
import { currentFolder, useVaultStore } from '../../stores/vaultStore';
import { t, type TextKey } from '../../texts';
import { applyNoteZoom, currentZoom, zoomStep } from '../../models/appearance/appearance';
import { closeTab, focusNextPane, focusPane, stepHistory } from '../../stores/navigation';
import { viewToTab } from '../../models/tabs/refs';

export type ActionId =
  | 'palette'
  | 'newNote'
  | 'dailyNote'
  | 'openFile'
  | 'find'
  | 'search'
  | 'back'
  | 'forward'
  | 'split'
  | 'paneJump'
  | 'paneNext'
  | 'moveUp'
  | 'moveDown'
  | 'sidebar'
  | 'focus'
  | 'paragraphFocus'
  | 'zoom'
  | 'zoomReset'
  | 'theme'
  | 'settings'
  | 'closeTab';

// What decides whether an action can run when its key comes.
export interface ActionState {
  ready: boolean;
  view: View;
  split: boolean;
}

export interface MainAction {
  id: ActionId;
  label: TextKey;
  // The key caps as shown, with the macOS glyphs (⌘ ⇧ ⌥), one cap each.
  keys: readonly string[];
  // The presses that run it, as `pressOf` writes an event: "Mod" is ⌘ or
  // Ctrl, the key is the event's `key`, a letter in lower case.
  presses: readonly string[];
  // A key whose action cannot run now is left to the page.
  when?(state: ActionState): boolean;
  // Without one the note's own editor takes the key, never the window.
  run?(key: string): void;
  // Whether the display's repeats of a held key run it again.
  repeats?: boolean;
}

function zoom(direction: 'in' | 'out' | 'reset'): void {
  const level = applyNoteZoom(zoomStep(currentZoom(), direction));
  countUsage('zoom');
  toast(t('zoom.level', { percent: Math.round(level * 100) }), { id: 'note-zoom' });
}

// The search panel closes when it is open and holds the focus; otherwise
// it shows.
function toggleSearchPanel(): void {
  const ui = useUiStore.getState();
  const panel = document.querySelector('[data-search-panel]');
  if (ui.searchOpen && panel && panel.contains(document.activeElement)) useSearchStore.getState().close();
  else useSearchStore.getState().show();
}

const view = () => useVaultStore.getState().view;
const ready = (s: ActionState) => s.ready;
const shown = (s: ActionState) => s.view !== null;
const split = (s: ActionState) => s.split;
// Where "+" or "_" needs Shift, and where Shift is held anyway, zoom still acts.
const eitherShift = (...keys: string[]) => keys.flatMap((k) => [`Mod+${k}`, `Mod+Shift+${k}`]);

export const MAIN_ACTIONS: readonly MainAction[] = [
  {
    id: 'palette',
    label: 'settings.shortcut.palette',
    keys: ['⌘', 'K'],
    presses: ['Mod+k'],
    run() {
      const open = useUiStore.getState().paletteOpen;
      useUiStore.getState().setPaletteOpen(!open);
      if (!open) countUsage('palette');
    },
  },
  {
    id: 'newNote',
    label: 'settings.shortcut.newNote',
    keys: ['⌘', 'N'],
    presses: ['Mod+n'],
    when: ready,
    run: () => void createNote(currentFolder(view())),
  },
  {
    id: 'dailyNote',
    label: 'settings.shortcut.dailyNote',
    keys: ['⌘', 'J'],
    presses: ['Mod+j'],
    when: ready,
    run: () => void openDailyNote(),
  },
  {
    id: 'openFile',
    label: 'settings.shortcut.openFile',
    keys: ['⌘', 'O'],
    presses: ['Mod+o'],
    when: ready,
    run: () => void chooseExternalNotes(),
  },
  { id: 'find', label: 'settings.shortcut.find', keys: ['⌘', 'F'], presses: ['Mod+f'] },
  {
    id: 'search',
    label: 'settings.shortcut.search',
    keys: ['⌘', '⇧', 'K'],
    presses: ['Mod+Shift+k'],
    when: ready,
    run: toggleSearchPanel,
  },
  {
    id: 'back',
    label: 'settings.shortcut.back',
    keys: ['⌘', '['],
    presses: ['Mod+['],
    when: shown,
    run: () => void stepHistory('back'),
  },
  {
    id: 'forward',
    label: 'settings.shortcut.forward',
    keys: ['⌘', ']'],
    presses: ['Mod+]'],
    when: shown,
    run: () => void stepHistory('forward'),
  },
  {
    id: 'split',
    label: 'settings.shortcut.split',
    keys: ['⌘', '⇧', '\\'],
    // With Shift most layouts give "|".
    presses: ['Mod+Shift+\\', 'Mod+Shift+|'],
    when: (s) => s.view?.type === 'note',
    run: () => useUiStore.getState().openPaletteAside(),
  },
  {
    id: 'paneJump',
    label: 'settings.shortcut.paneJump',
    keys: ['⌘', '1–4'],
    presses: ['Mod+1', 'Mod+2', 'Mod+3', 'Mod+4'],
    when: split,
    run: (key) => void focusPane(Number(key) - 1),
  },
  {
    id: 'paneNext',
    label: 'settings.shortcut.paneNext',
    keys: ['⌘', '.'],
    presses: ['Mod+.'],
    when: split,
    run: () => void focusNextPane(),
  },
  { id: 'moveUp', label: 'settings.shortcut.moveUp', keys: ['⌥', '↑'], presses: ['Alt+ArrowUp'] },
  { id: 'moveDown', label: 'settings.shortcut.moveDown', keys: ['⌥', '↓'], presses: ['Alt+ArrowDown'] },
  {
    id: 'sidebar',
    label: 'settings.shortcut.sidebar',
    keys: ['⌘', '\\'],
    presses: ['Mod+\\'],
    run: () => useUiStore.getState().toggleSidebar(),
  },
  {
    id: 'focus',
    label: 'settings.shortcut.focus',
    keys: ['⌘', '⇧', 'F'],
    presses: ['Mod+Shift+f'],
    run() {
      if (useUiStore.getState().toggleFocusMode()) notify(t('focus.entered'), { id: 'focus-mode' });
    },
  },
  {
    id: 'paragraphFocus',
    label: 'settings.shortcut.paragraphFocus',
    keys: ['⌘', '⇧', 'P'],
    presses: ['Mod+Shift+p'],
    run() {
      const on = useUiStore.getState().toggleParagraphFocus();
      notify(on ? t('paragraphFocus.on') : t('paragraphFocus.off'), { id: 'paragraph-focus' });
    },
  },
  {
    id: 'zoom',
    label: 'settings.shortcut.zoom',
    keys: ['⌘', '= / −'],
    presses: eitherShift('=', '+', '-', '_'),
    run: (key) => zoom(key === '=' || key === '+' ? 'in' : 'out'),
    repeats: true,
  },
  {
    id: 'zoomReset',
    label: 'settings.shortcut.zoomReset',
    keys: ['⌘', '0'],
    presses: ['Mod+0'],
    run: () => zoom('reset'),
  },
  {
    id: 'theme',
    label: 'settings.shortcut.theme',
    keys: ['⌘', '⇧', 'D'],
    presses: ['Mod+Shift+d'],
    run: () => useVaultStore.getState().cycleTheme(),
  },
  {
    id: 'settings',
    label: 'settings.shortcut.settings',
    keys: ['⌘', ','],
    presses: ['Mod+,'],
    run: () => void commandClient.openSettingsWindow().catch(toastError),
  },
  {
    id: 'closeTab',
    label: 'settings.shortcut.closeTab',
    keys: ['⌘', 'W'],
    presses: ['Mod+w'],
    when: shown,
    run() {
      const tab = viewToTab(view());
      if (tab) closeTab(tab);
    },
  },
];

const byId = new Map(MAIN_ACTIONS.map((a) => [a.id, a]));
const byPress = new Map(MAIN_ACTIONS.flatMap((a) => a.presses.map((p) => [p, a] as const)));

export function actionOf(id: ActionId): MainAction {
  return byId.get(id)!;
}

// An action's keys as one hint ("⌘⇧K"), for `Kbd` and `shortcutText`.
export function shortcutOf(id: ActionId): string {
  return actionOf(id).keys.join('');
}

// The event's key as an action's `run` gets it: a letter in lower case.
export const keyOf = (ev: Pick<KeyboardEvent, 'key'>) => (ev.key.length === 1 ? ev.key.toLowerCase() : ev.key);

// The event's key with its modifiers, written as `presses` are.
export function pressOf(ev: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>): string {
  return `${ev.metaKey || ev.ctrlKey ? 'Mod+' : ''}${ev.altKey ? 'Alt+' : ''}${ev.shiftKey ? 'Shift+' : ''}${keyOf(ev)}`;
}

export function actionForPress(press: string): MainAction | undefined {
  return byPress.get(press);
}

export function currentActionState(): ActionState {
  const vault = useVaultStore.getState();
  return { ready: vault.status === 'ready', view: vault.view, split: !!useTabStore.getState().split };
}
