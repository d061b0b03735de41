// The look of a page: the theme mode and the palettes become the class
// "dark" and the attribute data-palette on the root element, typography and
// note zoom become custom properties; the stylesheet reads them. Every
// value is mirrored in local storage so a page starts in the right look
// before the back end answers.
import { readStored, writeStored } from '../../lib/storage';
import { prefersReducedMotion } from '../../components/motion';
import { setWindowTheme } from '../../ipc/shell';

export type ThemeMode = 'system' | 'light' | 'dark';
export type LightPalette = 'default' | 'paper' | 'paper-textured';
export type DarkPalette = 'default' | 'basalt' | 'tokyo-techno' | 'early-ember' | 'neon-noir';
export interface Palettes {
  light: LightPalette;
  dark: DarkPalette;
}

export const LIGHT_PALETTES: readonly LightPalette[] = ['default', 'paper', 'paper-textured'];
export const DARK_PALETTES: readonly DarkPalette[] = ['default', 'basalt', 'tokyo-techno', 'early-ember', 'neon-noir'];

export function asThemeMode(v: unknown): ThemeMode {
  return v === 'light' || v === 'dark' ? v : 'system';
}
export function asLightPalette(v: unknown): LightPalette {
  return LIGHT_PALETTES.includes(v as LightPalette) ? (v as LightPalette) : 'default';
}
export function asDarkPalette(v: unknown): DarkPalette {
  return DARK_PALETTES.includes(v as DarkPalette) ? (v as DarkPalette) : 'default';
}

export function storedTheme(): ThemeMode {
  return asThemeMode(readStored('vaskel:theme'));
}

export function storedPalettes(): Palettes {
  try {
    const v = JSON.parse(readStored('vaskel:palettes') ?? '{}') as Record<string, unknown> | null;
    return { light: asLightPalette(v?.light), dark: asDarkPalette(v?.dark) };
  } catch {
    return { light: 'default', dark: 'default' };
  }
}

// ---- theme and palettes

const loadedAt = Date.now();
let mode: ThemeMode = 'system';
let palettes: Palettes = { light: 'default', dark: 'default' };

export function systemIsDark(): boolean {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

export function pageIsDark(): boolean {
  return document.documentElement.classList.contains('dark');
}

export function currentThemeMode(): ThemeMode {
  return mode;
}

type ViewTransitionDoc = Document & { startViewTransition?: (update: () => void) => unknown };

// The old look cross-fades to the new, except right after load (so a page
// never animates into its stored look), while hidden, or when the user
// asks for less motion.
function applyLook(dark: boolean, palette: string): void {
  const root = document.documentElement;
  const attr = palette === 'default' ? null : palette;
  if (root.classList.contains('dark') === dark && (root.getAttribute('data-palette') ?? null) === attr) return;
  const change = () => {
    root.classList.toggle('dark', dark);
    if (attr) root.setAttribute('data-palette', attr);
    else root.removeAttribute('data-palette');
  };
  const doc = document as ViewTransitionDoc;
  const animate =
    typeof doc.startViewTransition === 'function' &&
    document.visibilityState === 'visible' &&
    Date.now() - loadedAt > 1500 &&
    !prefersReducedMotion();
  if (animate) {
    try {
      doc.startViewTransition!(change);
      return;
    } catch {
      // Fall through to the plain change.
    }
  }
  change();
}

function paletteFor(dark: boolean): string {
  return dark ? palettes.dark : palettes.light;
}

let windowDark: boolean | null = null;
function tellWindow(dark: boolean): void {
  if (windowDark === dark) return;
  windowDark = dark;
  try {
    setWindowTheme(dark ? 'dark' : 'light').catch(() => {});
  } catch {
    // No shell to tell.
  }
}

export function applyTheme(next: unknown): void {
  mode = asThemeMode(next);
  const dark = mode === 'dark' || (mode === 'system' && systemIsDark());
  applyLook(dark, paletteFor(dark));
  tellWindow(dark);
  writeStored('vaskel:theme', mode);
}

export function applyPalettes(next: { light?: unknown; dark?: unknown }): void {
  palettes = {
    light: next.light === undefined ? palettes.light : asLightPalette(next.light),
    dark: next.dark === undefined ? palettes.dark : asDarkPalette(next.dark),
  };
  const dark = pageIsDark();
  applyLook(dark, paletteFor(dark));
  writeStored('vaskel:palettes', JSON.stringify(palettes));
}

// The print view renders light, without a palette, whatever is stored.
export function applyPrintLook(): void {
  document.documentElement.classList.remove('dark');
  document.documentElement.removeAttribute('data-palette');
}

let following = false;
// Re-applies the current mode when the system switches between light and
// dark; installed once per page.
export function followSystemTheme(): void {
  if (following) return;
  following = true;
  try {
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => applyTheme(mode));
  } catch {
    // No media queries: the page keeps its look.
  }
}

// ---- typography

export type FontSize = 'small' | 'normal' | 'large' | 'larger';
export type LineWidth = 'narrow' | 'medium' | 'wide';
export type LineHeight = 'compact' | 'normal' | 'loose';
export interface Typography {
  fontSize: FontSize;
  lineWidth: LineWidth;
  lineHeight: LineHeight;
}

const SIZES: Record<FontSize, number> = { small: 14, normal: 15, large: 16, larger: 18 };
const WIDTHS: Record<LineWidth, number> = { narrow: 760, medium: 960, wide: 1200 };
const LEADINGS: Record<LineHeight, number> = { compact: 1.6, normal: 1.8, loose: 2 };

function member<K extends string>(table: Record<K, number>, v: unknown, fallback: K): K {
  return typeof v === 'string' && Object.prototype.hasOwnProperty.call(table, v) ? (v as K) : fallback;
}

// Each member is checked on its own: an unknown one takes its default.
export function asTypography(v: unknown): Typography {
  const o = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  return {
    fontSize: member(SIZES, o.fontSize, 'normal'),
    lineWidth: member(WIDTHS, o.lineWidth, 'wide'),
    lineHeight: member(LEADINGS, o.lineHeight, 'normal'),
  };
}

export function storedTypography(): Typography {
  try {
    return asTypography(JSON.parse(readStored('vaskel:typography') ?? 'null'));
  } catch {
    return asTypography(null);
  }
}

export function applyTypography(v: unknown): Typography {
  const t = asTypography(v);
  const style = document.documentElement.style;
  style.setProperty('--note-size', `${SIZES[t.fontSize]}px`);
  style.setProperty('--note-width', `${WIDTHS[t.lineWidth]}px`);
  style.setProperty('--note-leading', String(LEADINGS[t.lineHeight]));
  writeStored('vaskel:typography', JSON.stringify(t));
  return t;
}

// ---- note zoom (main window only)

export const ZOOM_LEVELS = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6] as const;
const EPSILON = 0.000001;

export function asZoom(v: unknown): number {
  const n = typeof v === 'string' ? Number(v) : v;
  return typeof n === 'number' && ZOOM_LEVELS.some((z) => Math.abs(z - n) < EPSILON) ? n : 1;
}

export function zoomStep(current: number, direction: 'in' | 'out' | 'reset'): number {
  if (direction === 'reset') return 1;
  if (direction === 'in') return ZOOM_LEVELS.find((z) => z > current + EPSILON) ?? ZOOM_LEVELS[ZOOM_LEVELS.length - 1];
  return [...ZOOM_LEVELS].reverse().find((z) => z < current - EPSILON) ?? ZOOM_LEVELS[0];
}

let zoom = 1;

export function currentZoom(): number {
  return zoom;
}

export function storedZoom(): number {
  return asZoom(readStored('vaskel:noteZoom'));
}

export function applyNoteZoom(level: unknown): number {
  zoom = asZoom(level);
  document.documentElement.style.setProperty('--note-zoom', String(zoom));
  writeStored('vaskel:noteZoom', String(zoom));
  return zoom;
}
