// The main window's keyboard shortcuts. ⌘ is the Command key; the Control
// key serves equally.
import { toast } from 'sonner';
import { toastError, notify } from '../../components/toast';
import { applyNoteZoom, currentZoom, zoomStep } from '../../features/appearance/appearance';
import { closeTab, focusNextPane, focusPane, stepHistory } from '../../features/tabs/navigation';
import { viewToTab } from '../../features/tabs/refs';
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
export function handleMainKey(ev: KeyboardEvent): boolean {
  if (!(ev.metaKey || ev.ctrlKey)) return false;
  const key = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
  const shift = ev.shiftKey;
  const vault = useVaultStore.getState();
  const ui = useUiStore.getState();
  const ready = vault.status === 'ready';
  const view = vault.view;
  const split = useTabStore.getState().split;

  if (!ev.altKey) {
    if (!shift && ['1', '2', '3', '4'].includes(key)) return !!split && focusPane(Number(key) - 1);
    if (!shift && key === '.') return !!split && focusNextPane();
    if (key === '=' || key === '+') return zoom('in'), true;
    if (key === '-' || key === '_') return zoom('out'), true;
    if (key === '0' && !shift) return zoom('reset'), true;
  }
  if (ev.altKey) return false;

  if (shift) {
    switch (key) {
      case 'f':
        if (ui.toggleFocusMode()) notify(t('focus.entered'), { id: 'focus-mode' });
        return true;
      case 'p': {
        const on = ui.toggleParagraphFocus();
        notify(on ? t('paragraphFocus.on') : t('paragraphFocus.off'), { id: 'paragraph-focus' });
        return true;
      }
      case 'd':
        vault.cycleTheme();
        return true;
      case 'k':
        if (!ready) return false;
        toggleSearchPanel();
        return true;
      case '\\':
      case '|':
        if (view?.type !== 'note') return false;
        ui.openPaletteAside();
        return true;
    }
    return false;
  }

  switch (key) {
    case 'k':
      ui.setPaletteOpen(!ui.paletteOpen);
      if (!ui.paletteOpen) countUsage('palette');
      return true;
    case 'n':
      if (!ready) return false;
      void createNote(currentFolder(view));
      return true;
    case 'j':
      if (!ready) return false;
      void openDailyNote();
      return true;
    case 'o':
      if (!ready) return false;
      void chooseExternalNotes();
      return true;
    case '\\':
      ui.toggleSidebar();
      return true;
    case ',':
      commandClient.openSettingsWindow().catch(toastError);
      return true;
    case '[':
    case ']':
      if (!view) return false;
      stepHistory(key === '[' ? 'back' : 'forward');
      return true;
    case 'w': {
      const tab = viewToTab(view);
      if (!tab) return false;
      closeTab(tab);
      return true;
    }
  }
  return false;
}
