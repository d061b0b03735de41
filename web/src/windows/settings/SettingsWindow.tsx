// The settings window's root. It follows the settings broadcast, starts in
// the language and look of the back end's settings, and offers the
// preferences of its General and Appearance sections that exist so far.
import { IconDeviceDesktop, IconMoon, IconSun, IconWorld } from '@tabler/icons-react';
import { useEffect, type ReactNode } from 'react';
import { DragRegion, topStripHeight } from '../../app/DragRegion';
import { followSettings } from '../../app/settingsSync';
import { followSystemTheme, type ThemeMode } from '../../features/appearance/appearance';
import { shortcutText } from '../../components/Kbd';
import { commandClient } from '../../ipc/commands';
import { useVaultStore } from '../../stores/vaultStore';
import { useLanguage, useT, type Language } from '../../texts';
import { languageStartup, setLanguage } from '../../texts/language';

function Segmented<V extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: V;
  options: { value: V; label: string; icon: ReactNode }[];
  onChange(v: V): void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="flex rounded-lg bg-hover p-0.5">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={value === o.value}
          data-value={o.value}
          className={`flex h-7 min-w-[96px] flex-1 items-center justify-center gap-1.5 rounded-md px-3 text-[12.5px] ${value === o.value ? 'bg-bg font-medium text-ink shadow-[0_1px_2px_rgb(0_0_0/0.12)] dark:bg-active' : 'text-muted hover:text-ink'}`}
          onClick={() => onChange(o.value)}
        >
          {o.icon}
          {o.label}
        </button>
      ))}
    </div>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mb-6">
      <h3 className="mb-2 px-1 text-[12px] font-semibold text-muted">{title}</h3>
      <div className="rounded-xl border border-line bg-bg px-4">{children}</div>
    </section>
  );
}

function Row({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <div data-setting-row="" className="flex min-h-[52px] items-center gap-4 border-b border-line-soft py-2.5 last:border-b-0">
      <div className="min-w-0 flex-1">
        <div className="text-[13px] text-ink">{label}</div>
        {hint && <div className="mt-0.5 text-[12px] text-muted">{hint}</div>}
      </div>
      {children}
    </div>
  );
}

export function SettingsWindow() {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const theme = useVaultStore((s) => s.theme);

  useEffect(() => followSettings(), []);
  useEffect(() => {
    followSystemTheme();
    void languageStartup();
    commandClient.settingsSnapshot().then(
      (s) => useVaultStore.getState().hydrateSettings(s),
      () => {},
    );
  }, []);

  const globe = <IconWorld size={14} stroke={1.7} />;
  return (
    <div className="flex h-screen flex-col bg-panel" data-window="settings">
      <DragRegion className={`${topStripHeight()} shrink-0`} />
      <div className="min-h-0 flex-1 overflow-y-auto px-8 pb-8">
        <div className="mx-auto max-w-[640px]">
          <h1 className="mb-1 text-[20px] font-semibold tracking-[-0.01em]">{t('common.settings')}</h1>
          <p className="mb-6 text-[12.5px] text-muted">{t('settings.subtitle')}</p>
          <Group title={t('settings.language')}>
            <Row label={t('settings.language.app')}>
              <Segmented<Language>
                label={t('settings.language.aria')}
                value={language}
                onChange={setLanguage}
                options={[
                  { value: 'en', label: t('settings.language.en'), icon: globe },
                  { value: 'zh-CN', label: t('settings.language.zhCN'), icon: globe },
                ]}
              />
            </Row>
          </Group>
          <Group title={t('settings.theme')}>
            <Row label={t('settings.theme.mode')} hint={`${t('settings.shortcut.theme')} ${shortcutText('⌘⇧D')}`}>
              <Segmented<ThemeMode>
                label={t('settings.theme.mode')}
                value={theme}
                onChange={(v) => useVaultStore.getState().setTheme(v)}
                options={[
                  { value: 'system', label: t('settings.theme.system'), icon: <IconDeviceDesktop size={14} stroke={1.7} /> },
                  { value: 'light', label: t('settings.theme.light'), icon: <IconSun size={14} stroke={1.7} /> },
                  { value: 'dark', label: t('settings.theme.dark'), icon: <IconMoon size={14} stroke={1.7} /> },
                ]}
              />
            </Row>
          </Group>
        </div>
      </div>
    </div>
  );
}
