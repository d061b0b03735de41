// Appearance: the theme mode, the light and dark palettes, and the
// typography of notes.
import { IconDeviceDesktop, IconMoon, IconSun } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { broadcastSettings } from '../../lib/broadcast';
import { shortcutText } from '../../components/Kbd';
import { toastError } from '../../components/toast';
import {
  applyTypography,
  asTypography,
  storedTypography,
  type ThemeMode,
  type Typography,
} from '../../models/appearance/appearance';
import { DARK_SWATCHES, LIGHT_SWATCHES, type Swatch } from '../appearance/palettes';
import { shortcutOf } from '../shortcuts/actions';
import { commandClient } from '../../ipc/commands';
import type { JsonRecord } from '../../ipc/types';
import { useVaultStore } from '../../stores/vaultStore';
import { useT, type Translate } from '../../texts';
import { FreeRow, Group, Page, Row } from '../../components/settings/layout';
import { Segmented } from './Segmented';
import { useBroadcast } from './useBroadcast';

function SwatchCard<Id extends string>({
  swatch,
  chosen,
  label,
  onPick,
}: {
  swatch: Swatch<Id>;
  chosen: boolean;
  label: string;
  onPick(): void;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={chosen}
      aria-label={label}
      tabIndex={chosen ? 0 : -1}
      data-palette-choice={swatch.id}
      className="press group flex min-w-0 flex-col items-stretch gap-1.5 rounded-lg text-left"
      onClick={onPick}
    >
      <span
        aria-hidden
        className={`relative flex h-[54px] overflow-hidden rounded-lg border transition-shadow duration-100 ${chosen ? 'border-transparent ring-2 ring-accent ring-offset-2 ring-offset-bg' : 'border-line group-hover:border-faint'}`}
        style={{ background: swatch.page }}
      >
        <span className="h-full w-[24%] shrink-0" style={{ background: swatch.panel }} />
        <span className="flex flex-1 flex-col justify-center gap-[5px] px-2">
          <span className="block h-[4px] w-[78%] rounded-full" style={{ background: swatch.text, opacity: 0.75 }} />
          <span className="block h-[4px] w-[56%] rounded-full" style={{ background: swatch.text, opacity: 0.4 }} />
          <span className="block h-[4px] w-[34%] rounded-full" style={{ background: swatch.accent }} />
        </span>
      </span>
      <span className={`truncate px-0.5 text-[11.5px] ${chosen ? 'font-medium text-ink' : 'text-muted'}`}>{label}</span>
    </button>
  );
}

function SwatchGrid<Id extends string>({
  title,
  swatches,
  chosen,
  onPick,
  t,
}: {
  title: string;
  swatches: readonly Swatch<Id>[];
  chosen: Id;
  onPick(id: Id): void;
  t: Translate;
}) {
  return (
    <Group title={title} keywords="palette colour color 配色 颜色">
      <FreeRow label={title}>
        <div
          role="radiogroup"
          aria-label={title}
          className="grid grid-cols-5 gap-3"
          onKeyDown={(ev) => {
            const step =
              ev.key === 'ArrowRight' || ev.key === 'ArrowDown'
                ? 1
                : ev.key === 'ArrowLeft' || ev.key === 'ArrowUp'
                  ? -1
                  : 0;
            if (!step) return;
            ev.preventDefault();
            const at = Math.max(
              0,
              swatches.findIndex((s) => s.id === chosen),
            );
            const next = (at + step + swatches.length) % swatches.length;
            onPick(swatches[next].id);
            ev.currentTarget.querySelectorAll<HTMLButtonElement>('[role="radio"]')[next]?.focus();
          }}
        >
          {swatches.map((s) => (
            <SwatchCard key={s.id} swatch={s} chosen={s.id === chosen} label={t(s.label)} onPick={() => onPick(s.id)} />
          ))}
        </div>
      </FreeRow>
    </Group>
  );
}

const SIZES = [
  ['small', '14'],
  ['normal', '15'],
  ['large', '16'],
  ['larger', '18'],
] as const;
const LEADINGS = [
  ['compact', '1.6'],
  ['normal', '1.8'],
  ['loose', '2.0'],
] as const;

function TypographyGroup() {
  const t = useT();
  const [typo, setTypo] = useState<Typography>(storedTypography);

  useEffect(() => {
    let live = true;
    commandClient.getTypography().then(
      (v) => live && setTypo(asTypography(v)),
      () => live && setTypo(asTypography(null)),
    );
    return () => {
      live = false;
    };
  }, []);
  useBroadcast((change) => {
    if (change.typography !== undefined) setTypo(asTypography(change.typography));
  });

  const change = <K extends keyof Typography>(key: K, value: Typography[K]) => {
    const before = typo;
    const next = { ...typo, [key]: value };
    setTypo(next);
    applyTypography(next);
    broadcastSettings({ typography: next });
    commandClient.setTypography(next as unknown as JsonRecord).catch((e) => {
      setTypo(before);
      applyTypography(before);
      broadcastSettings({ typography: before });
      toastError(e);
    });
  };

  return (
    <Group title={t('settings.typography')} keywords="font size width line height 字号 行宽 行高 排版">
      <Row label={t('settings.typography.size')}>
        <Segmented
          label={t('settings.typography.size')}
          value={typo.fontSize}
          onChange={(v) => change('fontSize', v)}
          options={SIZES.map(([value, label]) => ({ value, label }))}
        />
      </Row>
      <Row label={t('settings.typography.width')} hint={t('settings.typography.widthDetail')}>
        <Segmented
          label={t('settings.typography.width')}
          value={typo.lineWidth}
          onChange={(v) => change('lineWidth', v)}
          options={[
            { value: 'narrow', label: t('settings.typography.width.narrow') },
            { value: 'medium', label: t('settings.typography.width.medium') },
            { value: 'wide', label: t('settings.typography.width.wide') },
          ]}
        />
      </Row>
      <Row label={t('settings.typography.leading')}>
        <Segmented
          label={t('settings.typography.leading')}
          value={typo.lineHeight}
          onChange={(v) => change('lineHeight', v)}
          options={LEADINGS.map(([value, label]) => ({ value, label }))}
        />
      </Row>
    </Group>
  );
}

export function AppearanceSection() {
  const t = useT();
  const theme = useVaultStore((s) => s.theme);
  const light = useVaultStore((s) => s.lightPalette);
  const dark = useVaultStore((s) => s.darkPalette);
  const store = useVaultStore.getState;
  const icon = { size: 14, stroke: 1.7 };
  return (
    <Page id="appearance" title={t('settings.section.appearance')}>
      <Group title={t('settings.theme')} keywords="theme dark light system 主题 深色 浅色 模式">
        <Row label={t('settings.theme.mode')} hint={`${shortcutText(shortcutOf('theme'))}${t('settings.toCycle')}`}>
          <Segmented<ThemeMode>
            label={t('settings.theme.mode')}
            value={theme}
            onChange={(v) => store().setTheme(v)}
            options={[
              { value: 'system', label: t('settings.theme.system'), icon: <IconDeviceDesktop {...icon} /> },
              { value: 'light', label: t('settings.theme.light'), icon: <IconSun {...icon} /> },
              { value: 'dark', label: t('settings.theme.dark'), icon: <IconMoon {...icon} /> },
            ]}
          />
        </Row>
      </Group>
      <SwatchGrid
        title={t('settings.palette.light')}
        swatches={LIGHT_SWATCHES}
        chosen={light}
        onPick={(id) => store().setLightPalette(id)}
        t={t}
      />
      <SwatchGrid
        title={t('settings.palette.dark')}
        swatches={DARK_SWATCHES}
        chosen={dark}
        onPick={(id) => store().setDarkPalette(id)}
        t={t}
      />
      <TypographyGroup />
    </Page>
  );
}
