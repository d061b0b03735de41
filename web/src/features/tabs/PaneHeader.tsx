import {
  IconArrowLeft,
  IconArrowRight,
  IconChevronRight,
  IconDots,
  IconLayoutColumns,
  IconMarkdown,
  IconX,
} from '@tabler/icons-react';
import { useState } from 'react';
import { IconButton } from '../../components/Button';
import { ContextMenu, type MenuEntry, type MenuState } from '../../components/ContextMenu';
import type { TabRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { TouchBadge } from '../agents/TouchBadge';
import { shortcutOf } from '../shortcuts/actions';
import { canStep } from '../../models/tabs/panes';
import { focusNextPane, focusPane, stepHistory } from '../../stores/navigation';
import { isNote, noteDisplayName, sameTab, viewToTab } from '../../models/tabs/refs';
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
  const markdownSource = useUiStore((s) => s.markdownSource);
  const toggleMarkdownSource = useUiStore((s) => s.toggleMarkdownSource);
  const viewTab = viewToTab(useVaultStore((s) => s.view));
  const panes = { split: useTabStore.getState().split, solo: useTabStore.getState().solo };
  const here = current ? viewTab : tab;
  const back = canStep(panes, 'back', here);
  const forward = canStep(panes, 'forward', here);
  const { segments, more } = location(tab, t('common.external'));
  const name = isNote(tab) ? noteDisplayName(tab) : tabTitle(tab, t);
  const show = () => {
    if (!sameTab(viewTab, tab))
      useVaultStore.getState().setView(isNote(tab) ? { type: 'note', note: tab } : { type: tab.kind });
  };
  const [menu, setMenu] = useState<MenuState | null>(null);
  const openMenu = (ev: React.MouseEvent<HTMLButtonElement>, items: MenuEntry[]) => {
    const box = ev.currentTarget.getBoundingClientRect();
    setMenu({ x: box.right - 200, y: box.bottom + 4, items });
  };
  const noteAction = (action: string) => () => {
    show();
    if (isNote(tab)) useTabStore.getState().requestNoteAction(tab, action);
  };
  const noteActions = (): MenuEntry[] => [
    { label: t('editor.copyMarkdown'), onSelect: noteAction('copy') },
    { label: t('editor.exportMarkdown'), onSelect: noteAction('export') },
    { label: t('editor.exportPdf'), onSelect: noteAction('print-pdf') },
    { label: t('editor.exportHtml'), onSelect: noteAction('export-html') },
    { label: t('editor.copyRich'), onSelect: noteAction('copy-rich') },
    'separator',
    { label: t('editor.deleteNote'), danger: true, onSelect: noteAction('delete') },
  ];
  const paneOptions = (): MenuEntry[] => {
    const split = useTabStore.getState().split;
    const items: MenuEntry[] = [
      {
        label: t('split.splitPane'),
        keys: shortcutOf('split'),
        onSelect: () => {
          show();
          useUiStore.getState().openPaletteAside();
        },
      },
    ];
    if (split && split.panes.length > 1) {
      items.push(
        { label: t('split.swap'), onSelect: () => useTabStore.getState().swapPane(tab) },
        {
          label: t('split.switcher'),
          keys: shortcutOf('paneNext'),
          onSelect: () => {
            show();
            focusNextPane();
          },
        },
        'separator',
        { heading: t('split.openPanes') },
        ...split.panes.map((p, i) => ({ label: noteDisplayName(p), keys: `⌘${i + 1}`, onSelect: () => focusPane(i) })),
      );
    }
    return items;
  };

  return (
    <div
      className={`flex h-10 min-w-0 shrink-0 items-center gap-0.5 overflow-hidden px-2 transition-opacity duration-150 ${current ? '' : 'opacity-50 hover:opacity-100'} ${focusMode ? 'opacity-0 hover:opacity-100' : ''}`}
      data-testid="pane-header"
    >
      <IconButton
        label={`${t('settings.shortcut.back')} ${shortcutOf('back')}`}
        disabled={!back}
        onClick={() => {
          show();
          stepHistory('back');
        }}
      >
        <IconArrowLeft size={15} stroke={1.8} />
      </IconButton>
      <IconButton
        label={`${t('settings.shortcut.forward')} ${shortcutOf('forward')}`}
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
        {tab.kind === 'vault' && (
          <span className="ml-2 flex min-w-0 shrink">
            <TouchBadge rel={tab.rel} withText />
          </span>
        )}
      </div>
      {isNote(tab) && (
        <>
          <IconButton
            label={t(markdownSource ? 'editor.showRich' : 'editor.showSource')}
            data-testid="source-toggle"
            aria-pressed={markdownSource}
            active={markdownSource}
            onClick={toggleMarkdownSource}
          >
            <IconMarkdown size={16} stroke={1.7} />
          </IconButton>
          <IconButton
            label={t('editor.noteActions')}
            data-testid="note-actions"
            onClick={(ev) => openMenu(ev, noteActions())}
          >
            <IconDots size={15} stroke={1.8} />
          </IconButton>
          <IconButton
            label={t('split.options')}
            data-testid="pane-options"
            onClick={(ev) => openMenu(ev, paneOptions())}
          >
            <IconLayoutColumns size={15} stroke={1.8} />
          </IconButton>
        </>
      )}
      {onClose && (
        <IconButton label={t('split.closePane')} onClick={onClose}>
          <IconX size={14} stroke={1.8} />
        </IconButton>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} />}
    </div>
  );
}
