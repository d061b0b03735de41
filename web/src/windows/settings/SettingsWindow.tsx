// The settings window's root: the section list with the search on the
// left, the chosen section's page (or, while searching, every page
// filtered) on the right. It follows the settings broadcast and starts in
// the language and look of the back end's settings.
import { IconSearch, IconX } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { Toaster } from 'sonner';
import { DragRegion, topStripHeight } from '../../components/DragRegion';
import { followSettings } from '../../shell/settingsSync';
import { followSystemTheme } from '../../models/appearance/appearance';
import { usePageDark } from '../../features/appearance/usePageDark';
import { SettingsQuery } from '../../components/settings/layout';
import { settingsQuery } from '../../components/settings/search';
import { SECTIONS, type SectionId } from '../../features/settings/sections';
import { commandClient } from '../../ipc/commands';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { languageStartup } from '../../texts/language';

export function SettingsWindow() {
  const t = useT();
  const dark = usePageDark();
  const [section, setSection] = useState<SectionId>('general');
  const [search, setSearch] = useState('');
  const scroller = useRef<HTMLDivElement | null>(null);
  const query = settingsQuery(search);

  useEffect(() => followSettings(), []);
  useEffect(() => {
    followSystemTheme();
    void languageStartup();
    commandClient.settingsSnapshot().then(
      (s) => useVaultStore.getState().hydrateSettings(s),
      () => {},
    );
  }, []);
  useEffect(() => {
    scroller.current?.scrollTo({ top: 0 });
  }, [section]);

  const choose = (id: SectionId) => {
    setSearch('');
    setSection(id);
  };
  const Current = SECTIONS.find((s) => s.id === section)!.Page;

  return (
    <div className="relative flex h-screen bg-bg" data-window="settings">
      <DragRegion className={`absolute inset-x-0 top-0 z-10 ${topStripHeight()}`} />
      <aside className="flex w-[212px] shrink-0 flex-col border-r border-line bg-panel">
        <div className={`${topStripHeight()} shrink-0`} />
        <div className="px-3 pt-3 pb-2">
          <label className="flex h-8 items-center gap-2 rounded-md border border-line bg-bg px-2 text-muted focus-within:border-faint">
            <IconSearch size={14} stroke={1.8} className="shrink-0" />
            <input
              type="search"
              value={search}
              aria-label={t('settings.search')}
              placeholder={t('settings.search')}
              spellCheck={false}
              autoCapitalize="off"
              autoCorrect="off"
              autoComplete="off"
              data-testid="settings-search"
              className="settings-search h-full min-w-0 flex-1 bg-transparent text-[12.5px] text-ink outline-none placeholder:text-faint"
              onChange={(ev) => setSearch(ev.target.value)}
              onKeyDown={(ev) => {
                if (ev.key === 'Escape' && search) {
                  ev.preventDefault();
                  setSearch('');
                }
              }}
            />
            {search && (
              <button
                type="button"
                aria-label={t('search.clear')}
                className="press flex size-5 shrink-0 items-center justify-center rounded text-faint hover:bg-hover hover:text-ink"
                onClick={() => setSearch('')}
              >
                <IconX size={12} stroke={2} />
              </button>
            )}
          </label>
        </div>
        <nav
          aria-label={t('common.settings')}
          className="flex min-h-0 flex-1 flex-col gap-px overflow-y-auto px-2 pb-3"
        >
          {SECTIONS.map(({ id, label, icon: Icon }) => {
            const current = !query && id === section;
            return (
              <button
                key={id}
                type="button"
                aria-current={current ? 'page' : undefined}
                data-section-link={id}
                className={`press flex h-8 items-center gap-2.5 rounded-md px-2.5 text-left text-[13px] ${current ? 'bg-active font-medium text-ink' : 'text-muted hover:bg-hover hover:text-ink'}`}
                onClick={() => choose(id)}
              >
                <Icon size={16} stroke={1.7} className="shrink-0" />
                <span className="truncate">{t(label)}</span>
              </button>
            );
          })}
        </nav>
      </aside>
      <div ref={scroller} className="min-w-0 flex-1 overflow-y-auto" data-testid="settings-content">
        <div className="mx-auto max-w-[640px] px-8 pt-10 pb-10">
          {query ? (
            <SettingsQuery.Provider value={query}>
              <div className="settings-results" data-testid="settings-results">
                {SECTIONS.map(({ id, Page }) => (
                  <Page key={id} />
                ))}
                <p className="settings-empty py-16 text-center text-[13px] text-muted">{t('settings.noResults')}</p>
              </div>
            </SettingsQuery.Provider>
          ) : (
            <div key={section} className="settings-page-in">
              <Current />
            </div>
          )}
        </div>
      </div>
      <Toaster
        position="top-right"
        gap={8}
        offset={16}
        theme={dark ? 'dark' : 'light'}
        toastOptions={{ className: 'vaskel-toast' }}
        containerAriaLabel={t('toast.region')}
      />
    </div>
  );
}
