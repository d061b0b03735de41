import { IconArrowLeft, IconArrowRight, IconChevronRight, IconX } from '@tabler/icons-react';
import { IconButton } from '../../components/Button';
import type { TabRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { canStep } from './panes';
import { stepHistory } from './navigation';
import { isNote, noteDisplayName, sameTab, viewToTab } from './refs';
import { tabTitle } from './tabTitle';

// Where a note lives: the last two folders of a vault note (with "…" when
// there are more), or "External" and the file's folder.
function location(tab: TabRef, external: string): { segments: string[]; more: boolean } {
  if (tab.kind === 'vault') {
    const folders = tab.rel.split('/').slice(0, -1);
    return { segments: folders.slice(-2), more: folders.length > 2 };
  }
  if (tab.kind === 'external') {
    const parts = tab.path.split(/[/\\]/).filter(Boolean);
    return { segments: [external, ...(parts.length > 1 ? [parts[parts.length - 2]] : [])], more: false };
  }
  return { segments: [], more: false };
}

export function PaneHeader({ tab, current, onClose }: { tab: TabRef; current: boolean; onClose?: () => void }) {
  const t = useT();
  useTabStore((s) => s.solo);
  useTabStore((s) => s.split);
  const focusMode = useUiStore((s) => s.focusMode);
  const viewTab = viewToTab(useVaultStore((s) => s.view));
  const panes = { split: useTabStore.getState().split, solo: useTabStore.getState().solo };
  const here = current ? viewTab : tab;
  const back = canStep(panes, 'back', here);
  const forward = canStep(panes, 'forward', here);
  const { segments, more } = location(tab, t('common.external'));
  const name = isNote(tab) ? noteDisplayName(tab) : tabTitle(tab, t);
  const show = () => {
    if (!sameTab(viewTab, tab)) useVaultStore.getState().setView(isNote(tab) ? { type: 'note', note: tab } : { type: tab.kind });
  };

  return (
    <div
      className={`flex h-10 shrink-0 items-center gap-1 px-2 transition-opacity duration-150 ${current ? '' : 'opacity-50 hover:opacity-100'} ${focusMode ? 'opacity-0 hover:opacity-100' : ''}`}
      data-testid="pane-header"
    >
      <IconButton
        label={`${t('settings.shortcut.back')} ⌘[`}
        disabled={!back}
        onClick={() => {
          show();
          stepHistory('back');
        }}
      >
        <IconArrowLeft size={15} stroke={1.8} />
      </IconButton>
      <IconButton
        label={`${t('settings.shortcut.forward')} ⌘]`}
        disabled={!forward}
        onClick={() => {
          show();
          stepHistory('forward');
        }}
      >
        <IconArrowRight size={15} stroke={1.8} />
      </IconButton>
      <div className="ml-1 flex min-w-0 flex-1 items-center gap-1 text-[12.5px]">
        {more && <span className="shrink-0 text-faint">…</span>}
        {more && <IconChevronRight size={12} className="shrink-0 text-faint" />}
        {segments.map((s, i) => (
          <span key={i} className="flex min-w-0 shrink items-center gap-1">
            <span className="max-w-[140px] truncate text-muted">{s}</span>
            <IconChevronRight size={12} className="shrink-0 text-faint" />
          </span>
        ))}
        <span className="min-w-0 truncate font-semibold text-ink">{name}</span>
      </div>
      {onClose && (
        <IconButton label={t('split.closePane')} onClick={onClose}>
          <IconX size={14} stroke={1.8} />
        </IconButton>
      )}
    </div>
  );
}
