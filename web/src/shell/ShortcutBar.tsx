import { IconSettings } from '@tabler/icons-react';
import { Kbd, shortcutText } from '../components/Kbd';
import { Tooltip } from '../components/Tooltip';
import { toastError } from '../components/toast';
import { commandClient } from '../ipc/commands';
import type { View } from '../ipc/types';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { useT, type TextKey } from '../texts';
import { AgentStatusItems } from '../features/agents/AgentStatus';
import { ThemeSwitch } from '../features/appearance/ThemeSwitch';
import { actionOf, shortcutOf, type ActionId } from '../features/shortcuts/actions';
import { UpdateButton } from '../features/updates/UpdateButton';

type Hint = [TextKey, string];

const hint = (id: ActionId): Hint => [actionOf(id).label, shortcutOf(id)];
const PALETTE = hint('palette');
const NEW_NOTE = hint('newNote');
const TODAY = hint('dailyNote');
const BACK = hint('back');
const SIDEBAR = hint('sidebar');
const CLOSE = hint('closeTab');

// The hints for what the current view is.
export function hintsFor(view: View): Hint[] {
  if (!view) return [PALETTE, NEW_NOTE, TODAY, hint('openFile')];
  if (view.type === 'note') return [PALETTE, NEW_NOTE, TODAY, hint('find'), BACK, SIDEBAR, CLOSE];
  if (view.type === 'projects')
    return [
      ['projects.key.move', 'J K'],
      ['projects.key.open', '↵'],
      ['projects.key.peek', 'Space'],
      ['projects.key.status', 'X'],
      ['projects.key.priority', '1–4'],
      ['projects.key.add', 'C'],
      PALETTE,
      SIDEBAR,
    ];
  return [PALETTE, NEW_NOTE, BACK, SIDEBAR, CLOSE];
}

export function ShortcutBar() {
  const t = useT();
  const view = useVaultStore((s) => s.view);
  const hidden = useUiStore((s) => s.shortcutBarHidden);
  return (
    <footer
      aria-label={t('settings.shortcuts')}
      className="wavy-top flex h-7 shrink-0 items-center gap-3 border-t border-line bg-statusbar pr-2 pl-3 text-[11.5px] text-muted"
      data-testid="shortcut-bar"
    >
      <ul className="flex min-w-0 flex-1 flex-wrap items-center gap-x-3.5 overflow-hidden" style={{ height: 20 }}>
        {!hidden &&
          hintsFor(view).map(([label, keys]) => (
            <li key={label} className="flex h-5 shrink-0 items-center gap-1.5 whitespace-nowrap">
              <Kbd keys={keys} />
              <span>{t(label)}</span>
            </li>
          ))}
      </ul>
      <UpdateButton />
      <div
        className="flex items-center"
        ref={(el) => {
          if (useUiStore.getState().statusInfoEl !== el) useUiStore.getState().setStatusInfoEl(el);
        }}
      />
      <AgentStatusItems />
      <ThemeSwitch />
      <Tooltip label={`${t('common.settings')} ${shortcutText(shortcutOf('settings'))}`} side="top">
        <button
          type="button"
          className="press flex size-6 items-center justify-center rounded-md text-muted hover:bg-hover hover:text-ink"
          onClick={() => commandClient.openSettingsWindow().catch(toastError)}
        >
          <IconSettings size={14} stroke={1.8} />
        </button>
      </Tooltip>
    </footer>
  );
}
