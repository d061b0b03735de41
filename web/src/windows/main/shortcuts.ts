// The main window's keyboard shortcuts. ⌘ is the Command key; the Control
// key serves equally.
import { toast } from 'sonner';
import { toastError, notify } from '../../components/toast';
import { applyNoteZoom, currentZoom, zoomStep } from '../../models/appearance/appearance';
import { closeTab, focusNextPane, focusPane, stepHistory } from '../../features/tabs/navigation';
import { viewToTab } from '../../models/tabs/refs';
import { commandClient, countUsage } from '../../ipc/commands';
import { useSearchStore } from '../../stores/searchStore';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { chooseExternalNotes, createNote, openDailyNote } from '../../stores/vaultEntries';
import { currentFolder, useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';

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

// Returns whether the key was taken; a key that is not is left to the page.
// A held key's repeats are taken but only zoom acts on them: on a machine
// that stalls between a key's press and its release the display repeats the
// key, and a toggle such as the palette's would then flip back and forth and
// end wherever the last repeat left it.
export function handleMainKey(ev: KeyboardEvent): boolean {
  const action = mainKeyAction(ev);
  if (!action) return false;
  if (ev.repeat && !action.repeats) return true;
  return action.run() !== false;
}

interface KeyAction {
  // false: the key is left to the page after all.
  run(): boolean | void;
  repeats?: boolean;
}

const act = (run: () => boolean | void, repeats = false): KeyAction => ({ run, repeats });

function mainKeyAction(ev: KeyboardEvent): KeyAction | null {
  if (!(ev.metaKey || ev.ctrlKey)) return null;
  const key = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
  const shift = ev.shiftKey;
  const vault = useVaultStore.getState();
  const ui = useUiStore.getState();
  const ready = vault.status === 'ready';
  const view = vault.view;
  const split = useTabStore.getState().split;

  if (!ev.altKey) {
    if (!shift && ['1', '2', '3', '4'].includes(key)) return split ? act(() => focusPane(Number(key) - 1)) : null;
    if (!shift && key === '.') return split ? act(() => focusNextPane()) : null;
    if (key === '=' || key === '+') return act(() => zoom('in'), true);
    if (key === '-' || key === '_') return act(() => zoom('out'), true);
    if (key === '0' && !shift) return act(() => zoom('reset'));
  }
  if (ev.altKey) return null;

  if (shift) {
    switch (key) {
      case 'f':
        return act(() => {
          if (ui.toggleFocusMode()) notify(t('focus.entered'), { id: 'focus-mode' });
        });
      case 'p':
        return act(() => {
          const on = ui.toggleParagraphFocus();
          notify(on ? t('paragraphFocus.on') : t('paragraphFocus.off'), { id: 'paragraph-focus' });
        });
      case 'd':
        return act(() => vault.cycleTheme());
      case 'k':
        return ready ? act(toggleSearchPanel) : null;
      case '\\':
      case '|':
        return view?.type === 'note' ? act(() => ui.openPaletteAside()) : null;
    }
    return null;
  }

  switch (key) {
    case 'k':
      return act(() => {
        // Read when it runs: the state of the moment, not of the key's arrival.
        const open = useUiStore.getState().paletteOpen;
        useUiStore.getState().setPaletteOpen(!open);
        if (!open) countUsage('palette');
      });
    case 'n':
      return ready ? act(() => void createNote(currentFolder(view))) : null;
    case 'j':
      return ready ? act(() => void openDailyNote()) : null;
    case 'o':
      return ready ? act(() => void chooseExternalNotes()) : null;
    case '\\':
      return act(() => ui.toggleSidebar());
    case ',':
      return act(() => void commandClient.openSettingsWindow().catch(toastError));
    case '[':
    case ']':
      return view ? act(() => stepHistory(key === '[' ? 'back' : 'forward')) : null;
    case 'w': {
      const tab = viewToTab(view);
      return tab ? act(() => closeTab(tab)) : null;
    }
  }
  return null;
}
