import { IconChecklist, IconLibrary, IconTopologyStar3 } from '@tabler/icons-react';
import type { TabRef } from '../../ipc/types';
import { useT } from '../../texts';
import { tabTitle } from './tabTitle';

// The graph, the library and the tasks view until they are built: their
// name over a quiet background.
export function ViewPlaceholder({ tab }: { tab: TabRef }) {
  const t = useT();
  const Icon = tab.kind === 'graph' ? IconTopologyStar3 : tab.kind === 'library' ? IconLibrary : IconChecklist;
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-muted" data-testid="shown-view" data-view={tab.kind}>
      <Icon size={40} stroke={1.2} className="text-faint" />
      <p className="text-[14px] font-medium text-ink">{tabTitle(tab, t)}</p>
    </div>
  );
}
