// The tasks view's header: the scope (all notes or a project) with its menu,
// the progress of the loaded tasks, list or board, and the list's filter.
import { IconChevronDown, IconFolderPlus, IconLayoutKanban, IconList } from '@tabler/icons-react';
import { useState, type ReactNode } from 'react';
import { ContextMenu, type MenuEntry } from '../../components/ContextMenu';
import { Tooltip } from '../../components/Tooltip';
import { useProjectsStore } from '../../stores/projectsStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT, type Translate } from '../../texts';
import { foldersDepthFirst } from '../../models/tree/treeModel';
import { useTasksStore, type DisplayMode, type ListFilter } from './tasksStore';

export function scopeName(t: Translate, selected: string, projects: readonly { rel: string; name: string }[]): string {
  if (!selected) return t('tasks.allNotes');
  return projects.find((p) => p.rel === selected)?.name ?? selected.split('/').pop() ?? selected;
}

function Switch<T extends string>({
  value,
  options,
  onChange,
  testId,
}: {
  value: T;
  options: [T, string, ReactNode?][];
  onChange(v: T): void;
  testId: string;
}) {
  return (
    <div role="radiogroup" className="flex items-center rounded-md bg-hover p-[2px]" data-testid={testId}>
      {options.map(([v, label, icon]) => (
        <button
          key={v}
          type="button"
          role="radio"
          aria-checked={value === v}
          className={`press flex h-6 items-center gap-1 rounded-[5px] px-2 text-[12px] font-medium outline-none focus-visible:ring-1 focus-visible:ring-muted ${value === v ? 'bg-bg text-ink shadow-sm' : 'text-muted hover:text-ink'}`}
          data-value={v}
          onClick={() => onChange(v)}
        >
          {icon}
          {label}
        </button>
      ))}
    </div>
  );
}

export function TasksHeader({ done, total }: { done: number; total: number }) {
  const t = useT();
  const selected = useProjectsStore((s) => s.selected);
  const projects = useProjectsStore((s) => s.projects);
  const mode = useTasksStore((s) => s.mode);
  const filter = useTasksStore((s) => s.filter);
  const [menu, setMenu] = useState<{ x: number; y: number; folders: boolean } | null>(null);

  const scopeItems = (at: { x: number; y: number }): MenuEntry[] => [
    { label: t('tasks.allNotes'), onSelect: () => useProjectsStore.getState().open('') },
    ...projects.map((p) => ({
      label: `${p.name}  ${p.done}/${p.todo + p.doing + p.done}`,
      onSelect: () => useProjectsStore.getState().open(p.rel),
    })),
    'separator',
    {
      label: t('projects.add'),
      icon: <IconFolderPlus size={14} stroke={1.8} />,
      // The folder list takes the menu's place.
      onSelect: () => setMenu({ ...at, folders: true }),
    },
  ];
  const folderItems = (): MenuEntry[] => {
    const taken = new Set(projects.map((p) => p.rel));
    const folders = foldersDepthFirst(useVaultStore.getState().tree).filter((f) => !taken.has(f.rel));
    if (folders.length === 0) return [{ heading: t('projects.noFolders') }];
    return folders.map((f) => ({ label: f.rel, onSelect: () => void useProjectsStore.getState().mark(f.rel, true) }));
  };

  const width = total > 0 ? (done / total) * 100 : 0;
  return (
    <header className="flex shrink-0 flex-wrap items-center gap-x-4 gap-y-2 px-5 pt-4 pb-3" data-testid="tasks-header">
      <Tooltip label={t('tasks.scope')}>
        <button
          type="button"
          className="press -ml-1.5 flex min-w-0 items-center gap-1 rounded-md px-1.5 py-0.5 text-[17px] font-semibold text-ink hover:bg-hover"
          data-testid="tasks-scope"
          aria-haspopup="menu"
          onClick={(ev) => {
            const box = ev.currentTarget.getBoundingClientRect();
            setMenu({ x: box.left, y: box.bottom + 4, folders: false });
          }}
        >
          <span className="truncate">{scopeName(t, selected, projects)}</span>
          <IconChevronDown size={15} stroke={1.8} className="shrink-0 text-muted" aria-hidden />
        </button>
      </Tooltip>
      <div className="flex items-center gap-2" data-testid="tasks-progress">
        <div className="h-1.5 w-28 overflow-hidden rounded-full bg-hover" aria-hidden>
          <div
            className="h-full rounded-full bg-success transition-[width] duration-300"
            style={{ width: `${width}%` }}
          />
        </div>
        <span className="text-[12px] text-muted tabular-nums" data-testid="tasks-progress-text">
          {t('projects.progress', { done, total })}
        </span>
      </div>
      <span className="flex-1" />
      {mode === 'list' && (
        <Switch<ListFilter>
          testId="tasks-filter"
          value={filter}
          options={[
            ['open', t('projects.filterOpen')],
            ['all', t('projects.filterAll')],
          ]}
          onChange={(v) => useTasksStore.getState().setFilter(v)}
        />
      )}
      <Switch<DisplayMode>
        testId="tasks-mode"
        value={mode}
        options={[
          ['list', t('projects.viewList'), <IconList key="i" size={13} stroke={1.8} />],
          ['board', t('projects.viewBoard'), <IconLayoutKanban key="i" size={13} stroke={1.8} />],
        ]}
        onChange={(v) => useTasksStore.getState().setMode(v)}
      />
      {menu && (
        <ContextMenu
          key={menu.folders ? 'folders' : 'scope'}
          x={menu.x}
          y={menu.y}
          label={menu.folders ? t('projects.add') : t('tasks.scope')}
          items={menu.folders ? folderItems() : scopeItems(menu)}
          onClose={() => setMenu(null)}
        />
      )}
    </header>
  );
}
