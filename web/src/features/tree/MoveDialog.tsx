import { IconFolder, IconHome, IconSearch } from '@tabler/icons-react';
import { useMemo, useState } from 'react';
import { Modal } from '../../components/Modal';
import { moveEntries } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { isUnder } from '../../models/tabs/refs';
import { baseName, displayName, findNode, foldersDepthFirst, isValidMoveTarget } from '../../models/tree/treeModel';

// "Move to…": every folder the entries may move into, filtered by name.
export function MoveDialog({ entries, onClose }: { entries: string[]; onClose(): void }) {
  const t = useT();
  const tree = useVaultStore((s) => s.tree);
  const vaultName = useVaultStore((s) => s.name);
  const [filter, setFilter] = useState('');
  const [active, setActive] = useState(0);

  const targets = useMemo(() => {
    const all = [{ rel: '', label: vaultName || t('library.title'), root: true }].concat(
      foldersDepthFirst(tree).map((f) => ({ rel: f.rel, label: f.rel, root: false })),
    );
    return all.filter(
      (f) =>
        entries.some((e) => isValidMoveTarget(e, f.rel)) && !entries.some((e) => f.rel !== '' && isUnder(f.rel, e)),
    );
  }, [tree, entries, vaultName, t]);
  const shown = targets.filter((f) => f.label.toLowerCase().includes(filter.trim().toLowerCase()));

  const single = entries.length === 1 ? findNode(tree, entries[0]) : null;
  const title =
    entries.length === 1
      ? t('library.moveTitle', { name: single ? displayName(single) : baseName(entries[0]) })
      : t('library.moveManyTitle', { count: entries.length });

  const choose = (rel: string) => {
    onClose();
    setFilter('');
    void moveEntries(entries, rel);
  };

  return (
    <Modal label={title} onClose={onClose} width={440}>
      <div className="border-b border-line px-4 pt-3.5 pb-3">
        <h2 className="mb-2.5 truncate text-[13.5px] font-semibold">{title}</h2>
        <label className="flex h-8 items-center gap-2 rounded-md border border-line bg-bg px-2.5 focus-within:border-ink/40">
          <IconSearch size={14} className="shrink-0 text-faint" />
          <input
            value={filter}
            placeholder={t('library.moveFilter')}
            aria-label={t('library.moveFilter')}
            className="min-w-0 flex-1 bg-transparent text-[13px] outline-none placeholder:text-faint"
            onChange={(ev) => {
              setFilter(ev.target.value);
              setActive(0);
            }}
            onKeyDown={(ev) => {
              if (ev.key === 'ArrowDown') setActive((a) => Math.min(shown.length - 1, a + 1));
              else if (ev.key === 'ArrowUp') setActive((a) => Math.max(0, a - 1));
              else if (ev.key === 'Enter' && shown[active]) choose(shown[active].rel);
              else return;
              ev.preventDefault();
            }}
          />
        </label>
      </div>
      <div className="overflow-y-auto p-1.5" style={{ maxHeight: '48vh' }} role="listbox" aria-label={title}>
        {shown.length === 0 ? (
          <p className="px-3 py-4 text-center text-[12.5px] text-muted">{t('library.moveNone')}</p>
        ) : (
          shown.map((f, i) => (
            <button
              key={f.rel || '/'}
              type="button"
              role="option"
              aria-selected={i === active}
              data-folder={f.rel}
              className={`flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[13px] ${i === active ? 'bg-hover' : 'hover:bg-hover'}`}
              onMouseMove={() => setActive(i)}
              onClick={() => choose(f.rel)}
            >
              {f.root ? (
                <IconHome size={15} stroke={1.7} className="shrink-0 text-muted" />
              ) : (
                <IconFolder size={15} stroke={1.7} className="shrink-0 text-muted" />
              )}
              <span className="truncate">{f.label}</span>
            </button>
          ))
        )}
      </div>
    </Modal>
  );
}
