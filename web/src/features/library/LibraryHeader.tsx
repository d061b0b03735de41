// Above the grid: the path of the shown folder as crumbs, and the buttons
// for a new note and a new folder in it.
import { IconChevronRight, IconFilePlus, IconFolderPlus } from '@tabler/icons-react';
import { createFolder, createNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { Crumb } from './Crumb';

export function LibraryHeader(props: {
  dir: string;
  dragRel: string | null;
  onGo(dir: string): void;
  onNewFolder(rel: string): void;
}) {
  const t = useT();
  const { dir } = props;
  const vaultName = useVaultStore((s) => s.name);
  const crumbs = [{ rel: '', label: vaultName || t('library.title') }];
  if (dir) {
    const parts = dir.split('/');
    parts.forEach((p, i) => crumbs.push({ rel: parts.slice(0, i + 1).join('/'), label: p }));
  }
  return (
    <header className="flex h-11 items-center gap-1">
      <nav className="flex min-w-0 flex-1 items-center gap-0.5" aria-label={t('library.title')}>
        {crumbs.map((c, i) => (
          <span key={c.rel} className="flex min-w-0 items-center gap-0.5">
            {i > 0 && <IconChevronRight size={13} stroke={1.8} className="shrink-0 text-faint" />}
            <Crumb
              rel={c.rel}
              label={c.label}
              last={i === crumbs.length - 1}
              dragRel={props.dragRel}
              onGo={() => props.onGo(c.rel)}
            />
          </span>
        ))}
      </nav>
      <button
        type="button"
        data-testid="library-new-note"
        onClick={() => void createNote(dir)}
        className="flex h-7 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-sunken hover:text-ink"
      >
        <IconFilePlus size={15} stroke={1.8} />
        {t('common.newNote')}
      </button>
      <button
        type="button"
        data-testid="library-new-folder"
        onClick={() => void createFolder(dir, t('common.untitled')).then((rel) => rel && props.onNewFolder(rel))}
        className="flex h-7 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-sunken hover:text-ink"
      >
        <IconFolderPlus size={15} stroke={1.8} />
        {t('common.newFolder')}
      </button>
    </header>
  );
}
