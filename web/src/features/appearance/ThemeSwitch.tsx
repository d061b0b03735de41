import { IconCheck, IconDeviceDesktop, IconMoon, IconSun } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { Tooltip } from '../../components/Tooltip';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { systemIsDark, type ThemeMode } from '../../models/appearance/appearance';
import { DARK_SWATCHES, LIGHT_SWATCHES, type Swatch } from './palettes';

function SwatchDot({ swatch }: { swatch: Swatch<string> }) {
  return (
    <span
      aria-hidden
      className="size-[18px] shrink-0 rounded-full ring-1 ring-black/10 dark:ring-white/15"
      style={{ background: `linear-gradient(135deg, ${swatch.page} 0 50%, ${swatch.accent} 50% 100%)` }}
    />
  );
}

// The status bar's theme button and its popover: the mode, then the
// palettes of the mode the page shows now.
export function ThemeSwitch() {
  const t = useT();
  const theme = useVaultStore((s) => s.theme);
  const light = useVaultStore((s) => s.lightPalette);
  const darkPalette = useVaultStore((s) => s.darkPalette);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  const dark = theme === 'dark' || (theme === 'system' && systemIsDark());

  useEffect(() => {
    if (!open) return;
    const outside = (ev: MouseEvent) => {
      if (box.current && !box.current.contains(ev.target as Node)) setOpen(false);
    };
    const esc = (ev: KeyboardEvent) => {
      if (ev.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('keydown', esc, true);
    return () => {
      document.removeEventListener('mousedown', outside, true);
      document.removeEventListener('keydown', esc, true);
    };
  }, [open]);

  const store = useVaultStore.getState;
  const modes: [ThemeMode, string, typeof IconSun][] = [
    ['system', t('settings.theme.system'), IconDeviceDesktop],
    ['light', t('settings.theme.light'), IconSun],
    ['dark', t('settings.theme.dark'), IconMoon],
  ];
  const swatches = dark ? DARK_SWATCHES : LIGHT_SWATCHES;
  const chosen = dark ? darkPalette : light;

  return (
    <div ref={box} className="relative">
      <Tooltip label={t('theme.switch')} side="top">
        <button
          type="button"
          aria-expanded={open}
          data-testid="theme-switch"
          className="press flex size-6 items-center justify-center rounded-md text-muted hover:bg-hover hover:text-ink"
          onClick={() => setOpen((o) => !o)}
        >
          <IconSun size={14} stroke={1.8} className="dark:hidden" />
          <IconMoon size={14} stroke={1.8} className="hidden dark:block" />
        </button>
      </Tooltip>
      {open && (
        <div
          role="dialog"
          aria-label={t('theme.switch')}
          className="menu-in absolute right-0 bottom-[calc(100%+8px)] z-50 w-[216px] rounded-xl border border-line bg-menu p-2 text-[12.5px] shadow-[0_14px_36px_-8px_rgb(0_0_0/0.3)]"
          style={{ transformOrigin: 'bottom right' }}
        >
          <div
            role="radiogroup"
            aria-label={t('settings.theme.mode')}
            className="grid grid-cols-3 gap-0.5 rounded-lg bg-hover p-0.5"
          >
            {modes.map(([mode, label, Icon]) => (
              <button
                key={mode}
                type="button"
                role="radio"
                aria-checked={theme === mode}
                className={`flex h-7 items-center justify-center gap-1 rounded-md text-[12px] ${theme === mode ? 'bg-bg font-medium text-ink shadow-[0_1px_2px_rgb(0_0_0/0.12)] dark:bg-active' : 'text-muted hover:text-ink'}`}
                onClick={() => store().setTheme(mode)}
              >
                <Icon size={13} stroke={1.8} />
                {label}
              </button>
            ))}
          </div>
          <h3 className="mt-2.5 mb-1 px-1.5 text-[11px] font-semibold tracking-[0.05em] text-faint uppercase">
            {dark ? t('settings.palette.dark') : t('settings.palette.light')}
          </h3>
          <div role="radiogroup">
            {swatches.map((s) => (
              <button
                key={s.id}
                type="button"
                role="radio"
                aria-checked={chosen === s.id}
                data-palette-choice={s.id}
                className="flex h-8 w-full items-center gap-2.5 rounded-md px-1.5 text-left hover:bg-hover"
                onClick={() => (dark ? store().setDarkPalette(s.id as never) : store().setLightPalette(s.id as never))}
              >
                <SwatchDot swatch={s} />
                <span className="flex-1 truncate">{t(s.label)}</span>
                {chosen === s.id && <IconCheck size={14} stroke={2} className="text-ink" />}
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
