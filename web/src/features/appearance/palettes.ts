import type { TextKey } from '../../texts';
import type { DarkPalette, LightPalette } from '../../models/appearance/appearance';

// The palettes as the theme switch and the settings window show them:
// page, side panel, text and accent colours.
export interface Swatch<Id extends string> {
  id: Id;
  label: TextKey;
  page: string;
  panel: string;
  text: string;
  accent: string;
}

export const LIGHT_SWATCHES: readonly Swatch<LightPalette>[] = [
  { id: 'default', label: 'palette.default', page: '#ffffff', panel: '#f9f9fa', text: '#191919', accent: '#167a6e' },
  { id: 'paper', label: 'palette.paper', page: '#fefae9', panel: '#fdf5e5', text: '#2f2d26', accent: '#4f7b5e' },
  {
    id: 'paper-textured',
    label: 'palette.paperTextured',
    page: '#f1e7c9',
    panel: '#efe3c4',
    text: '#2f2d26',
    accent: '#4f7b5e',
  },
];

export const DARK_SWATCHES: readonly Swatch<DarkPalette>[] = [
  { id: 'default', label: 'palette.default', page: '#121417', panel: '#17191d', text: '#ebebe8', accent: '#4cc3b0' },
  { id: 'basalt', label: 'palette.basalt', page: '#040608', panel: '#090c0f', text: '#e6e9ed', accent: '#9aabbc' },
  {
    id: 'tokyo-techno',
    label: 'palette.tokyoTechno',
    page: '#0f0916',
    panel: '#17111e',
    text: '#ededed',
    accent: '#ebd647',
  },
  {
    id: 'early-ember',
    label: 'palette.earlyEmber',
    page: '#0a100f',
    panel: '#111816',
    text: '#ededed',
    accent: '#f9af5f',
  },
  { id: 'neon-noir', label: 'palette.neonNoir', page: '#0d0f13', panel: '#14161c', text: '#f9fbff', accent: '#ff79c6' },
];
