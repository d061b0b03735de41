// The settings window's sections, in their order.
import {
  IconAdjustments,
  IconFileExport,
  IconFolder,
  IconInfoCircle,
  IconKeyboard,
  IconPalette,
  IconPencil,
  IconPlug,
  type Icon,
} from '@tabler/icons-react';
import type { ComponentType } from 'react';
import type { TextKey } from '../../texts';
import { AboutSection } from './AboutSection';
import { AgentsSection } from './AgentsSection';
import { AppearanceSection } from './AppearanceSection';
import { EditorSection } from './EditorSection';
import { ExportSection } from './ExportSection';
import { GeneralSection } from './GeneralSection';
import { ShortcutsSection } from './ShortcutsSection';
import { VaultSection } from './VaultSection';

export type SectionId = 'general' | 'appearance' | 'editor' | 'vault' | 'export' | 'agents' | 'shortcuts' | 'about';

export interface Section {
  id: SectionId;
  label: TextKey;
  icon: Icon;
  Page: ComponentType;
}

export const SECTIONS: readonly Section[] = [
  { id: 'general', label: 'settings.section.general', icon: IconAdjustments, Page: GeneralSection },
  { id: 'appearance', label: 'settings.section.appearance', icon: IconPalette, Page: AppearanceSection },
  { id: 'editor', label: 'settings.section.editor', icon: IconPencil, Page: EditorSection },
  { id: 'vault', label: 'settings.section.vault', icon: IconFolder, Page: VaultSection },
  { id: 'export', label: 'settings.section.export', icon: IconFileExport, Page: ExportSection },
  { id: 'agents', label: 'settings.section.agents', icon: IconPlug, Page: AgentsSection },
  { id: 'shortcuts', label: 'settings.section.shortcuts', icon: IconKeyboard, Page: ShortcutsSection },
  { id: 'about', label: 'settings.section.updates', icon: IconInfoCircle, Page: AboutSection },
];
