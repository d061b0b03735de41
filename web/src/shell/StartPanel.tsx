import { IconCalendarPlus, IconFilePlus, IconLibrary, IconSearch } from '@tabler/icons-react';
import type { ReactNode } from 'react';
import { Kbd } from '../components/Kbd';
import { useUiStore } from '../stores/uiStore';
import { createNote, openDailyNote } from '../stores/vaultEntries';
import { useVaultStore } from '../stores/vaultStore';
import { useT } from '../texts';
import { shortcutOf } from '../features/shortcuts/actions';

function Action({ icon, label, keys, onClick }: { icon: ReactNode; label: string; keys?: string; onClick(): void }) {
  return (
    <button
      type="button"
      className="press group flex h-10 items-center gap-2.5 rounded-lg border border-line bg-bg px-3.5 text-left text-[13px] text-ink shadow-[0_1px_2px_rgb(0_0_0/0.04)] hover:border-ink/20 hover:bg-hover"
      onClick={onClick}
    >
      <span className="shrink-0 text-muted group-hover:text-ink">{icon}</span>
      {/* One line in every button, whatever the language and the fonts: the four keep one height. */}
      <span className="min-w-0 flex-1 truncate" data-testid="start-action-label">
        {label}
      </span>
      {keys && <Kbd keys={keys} className="shrink-0" />}
    </button>
  );
}

// Shown when nothing is open.
export function StartPanel() {
  const t = useT();
  return (
    <div className="flex min-h-0 flex-1 items-center justify-center overflow-auto p-8" data-testid="start-panel">
      <div className="welcome-in flex w-[480px] max-w-full flex-col items-center text-center">
        <img
          src="/vaskel-icon.png"
          alt=""
          width={64}
          height={64}
          className="mb-5 size-16 rounded-[14px] shadow-[0_6px_20px_-6px_rgb(0_0_0/0.25)]"
        />
        <h2 className="text-[17px] font-semibold tracking-[-0.01em]">{t('editor.emptyTitle')}</h2>
        <p className="mt-1.5 mb-6 text-[13px] text-muted">{t('editor.emptyDetail')}</p>
        <div className="grid w-full grid-cols-2 gap-2">
          <Action
            icon={<IconSearch size={16} stroke={1.8} />}
            label={t('common.search')}
            keys={shortcutOf('palette')}
            onClick={() => useUiStore.getState().setPaletteOpen(true)}
          />
          <Action
            icon={<IconFilePlus size={16} stroke={1.8} />}
            label={t('common.newNote')}
            keys={shortcutOf('newNote')}
            onClick={() => void createNote('')}
          />
          <Action
            icon={<IconLibrary size={16} stroke={1.8} />}
            label={t('library.title')}
            onClick={() => useVaultStore.getState().setView({ type: 'library' })}
          />
          <Action
            icon={<IconCalendarPlus size={16} stroke={1.8} />}
            label={t('daily.new')}
            keys={shortcutOf('dailyNote')}
            onClick={() => void openDailyNote()}
          />
        </div>
      </div>
    </div>
  );
}
