import { IconArrowLeft, IconFileText, IconHash } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { Modal } from '../../components/Modal';
import { commandClient } from '../../ipc/commands';
import type { TagCount } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { openNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useUiStore } from '../../stores/uiStore';
import { useT } from '../../texts';

// The tags of the vault, and the notes of one tag.
export function TagsDialog() {
  const t = useT();
  const close = () => useUiStore.getState().setTagsOpen(false);
  const [tags, setTags] = useState<TagCount[] | null>(null);
  const [tag, setTag] = useState<string | null>(null);
  const [notes, setNotes] = useState<string[]>([]);

  useEffect(() => {
    let live = true;
    commandClient.listTags().then(
      (list) => live && setTags(Array.isArray(list) ? list : []),
      () => live && setTags([]),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (tag === null) return;
    let live = true;
    setNotes([]);
    commandClient.notesWithTag(tag).then(
      (rels) => live && setNotes(Array.isArray(rels) ? rels : []),
      () => live && setNotes([]),
    );
    return () => {
      live = false;
    };
  }, [tag]);

  const open = (rel: string) => {
    close();
    const note = { kind: 'vault' as const, rel };
    useVaultStore.getState().expandTo(rel);
    openNote(note);
    useTabStore.getState().requestScrollTop(note);
  };

  const row =
    'flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[13px] hover:bg-hover focus-visible:bg-hover';
  return (
    <Modal label={t('tags.aria')} onClose={close} width={480}>
      <div className="flex h-11 items-center gap-2 border-b border-line px-3">
        {tag !== null && (
          <button
            type="button"
            className="press flex h-7 items-center gap-1 rounded-md px-1.5 text-[12.5px] text-muted hover:bg-hover hover:text-ink"
            onClick={() => setTag(null)}
          >
            <IconArrowLeft size={14} />
            {t('tags.back')}
          </button>
        )}
        <h2 className="truncate text-[13.5px] font-semibold">{tag ?? t('tags.title')}</h2>
      </div>
      <div className="overflow-y-auto p-1.5" style={{ maxHeight: '56vh' }}>
        {tag === null ? (
          tags === null ? null : tags.length === 0 ? (
            <p className="px-3 py-5 text-center text-[12.5px] leading-5 text-muted">{t('tags.empty')}</p>
          ) : (
            tags.map((x) => (
              <button key={x.tag} type="button" className={row} onClick={() => setTag(x.tag)}>
                <IconHash size={15} stroke={1.8} className="shrink-0 text-faint" />
                <span className="min-w-0 flex-1 truncate">{x.tag}</span>
                <span className="shrink-0 text-[12px] text-muted tabular-nums">
                  {t('tags.notes', { count: x.count })}
                </span>
              </button>
            ))
          )
        ) : (
          notes.map((rel) => (
            <button key={rel} type="button" className={row} onClick={() => open(rel)}>
              <IconFileText size={15} stroke={1.7} className="shrink-0 text-faint" />
              <span className="truncate">{rel.replace(/\.md$/i, '')}</span>
            </button>
          ))
        )}
      </div>
    </Modal>
  );
}
