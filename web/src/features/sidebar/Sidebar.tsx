import {
  IconCalendarPlus,
  IconChecklist,
  IconFilePlus,
  IconFolderPlus,
  IconHash,
  IconLibrary,
  IconPin,
  IconSearch,
  IconSortAscendingLetters,
  IconClockHour4,
  IconX,
  IconListSearch,
} from '@tabler/icons-react';
import { useEffect, type ReactNode } from 'react';
import { DragRegion, topStripHeight } from '../../components/DragRegion';
import { IconButton } from '../../components/Button';
import { Kbd } from '../../components/Kbd';
import { Tooltip } from '../../components/Tooltip';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSearchStore } from '../../stores/searchStore';
import { useUiStore } from '../../stores/uiStore';
import { createFolder, createNote, openDailyNote, openNote } from '../../stores/vaultEntries';
import { currentFolder, useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { NoteTree } from '../tree/NoteTree';
import { SearchPanel } from '../search/SearchPanel';
import { shortcutOf } from '../shortcuts/actions';
import { findNode, displayName, stripNoteExt } from '../../models/tree/treeModel';

function ShortcutRow({
  icon,
  label,
  keys,
  onClick,
}: {
  icon: ReactNode;
  label: string;
  keys?: string;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      className="press group relative flex h-[30px] w-full items-center gap-2.5 rounded-md px-2 text-left text-[13px] text-ink/90 hover:bg-hover hover:text-ink"
      onClick={onClick}
    >
      <span className="flex size-4 shrink-0 items-center justify-center text-muted group-hover:text-ink">{icon}</span>
      <span className="min-w-0 flex-1 truncate" data-label="">
        {label}
      </span>
      {keys && (
        <Kbd
          keys={keys}
          className="absolute right-1.5 rounded-md bg-panel pl-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-visible:opacity-100"
        />
      )}
    </button>
  );
}

function Pinned() {
  const t = useT();
  const pinned = useVaultStore((s) => s.pinned);
  const tree = useVaultStore((s) => s.tree);
  if (pinned.length === 0) return null;
  const open = (rel: string) => {
    useVaultStore.getState().expandTo(rel);
    openNote({ kind: 'vault', rel });
  };
  return (
    <section className="mt-3 px-1.5" aria-label={t('pinned.title')}>
      <h3 className="px-2 pb-1 text-[11px] font-semibold tracking-[0.06em] text-faint uppercase">
        {t('pinned.title')}
      </h3>
      {pinned.map((rel) => {
        const node = findNode(tree, rel);
        const name = node ? displayName(node) : stripNoteExt(rel);
        return (
          <div
            key={rel}
            role="button"
            tabIndex={0}
            data-pinned={rel}
            className="group flex h-[30px] items-center gap-2.5 rounded-md px-2 text-[13px] hover:bg-hover"
            onClick={() => open(rel)}
            onKeyDown={(ev) => {
              if (ev.key === 'Enter') open(rel);
            }}
          >
            <IconPin size={15} stroke={1.7} className="shrink-0 text-muted" />
            <span className="min-w-0 flex-1 truncate" title={name}>
              {name}
            </span>
            <Tooltip label={t('pinned.remove')}>
              <button
                type="button"
                className="flex size-5 shrink-0 items-center justify-center rounded text-faint opacity-0 group-hover:opacity-100 hover:bg-active hover:text-ink focus-visible:opacity-100"
                onClick={(ev) => {
                  ev.stopPropagation();
                  void useVaultStore.getState().togglePin(rel);
                }}
              >
                <IconX size={13} />
              </button>
            </Tooltip>
          </div>
        );
      })}
    </section>
  );
}

function SortSwitch() {
  const t = useT();
  const sort = useVaultStore((s) => s.treeSort);
  const option = (value: 'name' | 'modified', label: string, icon: ReactNode) => (
    <Tooltip label={label}>
      <button
        type="button"
        role="radio"
        aria-checked={sort === value}
        className={`flex h-[20px] w-[22px] items-center justify-center rounded-[5px] transition-colors ${sort === value ? 'bg-bg text-ink shadow-[0_1px_2px_rgb(0_0_0/0.12)] dark:bg-active' : 'text-faint hover:text-ink'}`}
        onClick={() => useVaultStore.getState().setTreeSort(value)}
      >
        {icon}
      </button>
    </Tooltip>
  );
  return (
    <div role="radiogroup" className="flex items-center rounded-md bg-hover p-[2px]">
      {option('name', t('tree.sortName'), <IconSortAscendingLetters size={14} stroke={1.8} />)}
      {option('modified', t('tree.sortModified'), <IconClockHour4 size={14} stroke={1.8} />)}
    </div>
  );
}

export function Sidebar() {
  const t = useT();
  const root = useVaultStore((s) => s.root);
  const version = useVaultStore((s) => s.vaultVersion);
  const name = useVaultStore((s) => s.name);

  useEffect(() => {
    useProjectsStore.getState().restore(root);
  }, [root]);
  useEffect(() => {
    void useProjectsStore.getState().load();
  }, [version]);
  useEffect(() => useSearchStore.getState().reset(root), [root]);
  const searchOpen = useUiStore((s) => s.searchOpen);

  const ui = useUiStore.getState;
  if (searchOpen) {
    return (
      <div className="flex h-full flex-col" data-testid="sidebar">
        <DragRegion className={`${topStripHeight()} shrink-0`} />
        <SearchPanel />
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col" data-testid="sidebar">
      <DragRegion className={`${topStripHeight()} shrink-0`} />
      <div className="px-2.5 pb-1.5">
        <button
          type="button"
          className="press flex h-8 w-full items-center gap-2 rounded-md border border-line bg-bg px-2.5 text-left text-[13px] text-muted shadow-[0_1px_1px_rgb(0_0_0/0.03)] hover:border-ink/20 hover:text-ink"
          onClick={() => ui().setPaletteOpen(true)}
        >
          <IconSearch size={14} stroke={2} className="shrink-0" />
          <span className="min-w-0 flex-1 truncate">{t('sidebar.search')}</span>
          <Kbd keys={shortcutOf('palette')} />
        </button>
      </div>
      <nav className="px-1.5">
        <ShortcutRow
          icon={<IconCalendarPlus size={16} stroke={1.7} />}
          label={t('daily.new')}
          keys="⌘J"
          onClick={() => void openDailyNote()}
        />
        <ShortcutRow
          icon={<IconLibrary size={16} stroke={1.7} />}
          label={t('library.title')}
          onClick={() => useVaultStore.getState().setView({ type: 'library' })}
        />
        <ShortcutRow
          icon={<IconListSearch size={16} stroke={1.7} />}
          label={t('search.title')}
          keys="⌘⇧K"
          onClick={() => useSearchStore.getState().show()}
        />
        <ShortcutRow
          icon={<IconChecklist size={16} stroke={1.7} />}
          label={t('tasks.title')}
          onClick={() => useProjectsStore.getState().open(useProjectsStore.getState().selected)}
        />
      </nav>
      <Pinned />
      <div className="mt-3 flex h-8 shrink-0 items-center gap-0.5 pr-2 pl-3.5">
        <h2
          className="min-w-0 flex-1 truncate text-[12px] font-semibold text-muted"
          data-testid="vault-name"
          title={name || t('common.notes')}
        >
          {name || t('common.notes')}
        </h2>
        <SortSwitch />
        <IconButton small className="ml-1" label={t('tags.title')} onClick={() => ui().setTagsOpen(true)}>
          <IconHash size={15} stroke={1.8} />
        </IconButton>
        <IconButton
          small
          label={t('common.newNote')}
          onClick={() => void createNote(currentFolder(useVaultStore.getState().view))}
        >
          <IconFilePlus size={15} stroke={1.8} />
        </IconButton>
        <IconButton small label={t('common.newFolder')} onClick={() => void createFolder('', t('common.untitled'))}>
          <IconFolderPlus size={15} stroke={1.8} />
        </IconButton>
      </div>
      <NoteTree />
    </div>
  );
}
