import type { TabRef } from '../../ipc/types';
import type { Translate } from '../../texts';
import { noteDisplayName } from '../../models/tabs/refs';

export function tabTitle(tab: TabRef, t: Translate): string {
  if (tab.kind === 'graph') return t('graph.title');
  if (tab.kind === 'library') return t('library.title');
  if (tab.kind === 'projects') return t('tasks.title');
  return noteDisplayName(tab);
}

// The tab's tooltip: the rel, the path or the title.
export function tabTooltip(tab: TabRef, t: Translate): string {
  if (tab.kind === 'vault') return tab.rel;
  if (tab.kind === 'external') return tab.path;
  return tabTitle(tab, t);
}
