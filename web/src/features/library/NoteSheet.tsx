// A note's card in the library: its sheet with the miniature page, the pin
// and the "More" button.
import { IconPin } from '@tabler/icons-react';
import type { ReactNode } from 'react';
import type { TreeNode } from '../../ipc/types';
import type { useT } from '../../texts';
import { stripNoteExt } from '../../models/tree/treeModel';
import { useBuildTurn } from './buildTurns';
import { MoreButton } from './libraryMenu';
import { cachedHead } from './noteHeads';
import { NotePreviewCard } from './NotePreviewCard';

export function NoteSheet({
  node,
  pinned,
  menuOpen,
  dragged,
  nameEl,
  onMore,
  t,
}: {
  node: TreeNode;
  pinned: boolean;
  menuOpen: boolean;
  dragged: boolean;
  nameEl: ReactNode;
  onMore(ev: React.MouseEvent<HTMLButtonElement>): void;
  t: ReturnType<typeof useT>;
}) {
  const text = cachedHead(node.rel, node.modifiedMs);
  const built = useBuildTurn(text !== null);
  return (
    <div
      className={`relative h-full overflow-hidden rounded-[12px] bg-bg shadow-[0_1px_2px_rgba(0,0,0,0.06),0_4px_14px_rgba(0,0,0,0.05)] ring-1 transition-shadow group-hover:ring-ink/20 group-focus-visible:ring-2 group-focus-visible:ring-accent ${
        menuOpen ? 'ring-ink/20' : 'ring-line'
      } ${dragged ? 'opacity-40' : ''}`}
    >
      <NotePreviewCard
        title={stripNoteExt(node.name)}
        text={text ?? ' '}
        ready={built}
        padding={18}
        titleReplacement={nameEl ?? undefined}
      />
      {pinned && (
        <IconPin
          size={14}
          stroke={1.8}
          className="absolute top-3 right-3 text-muted group-hover:hidden"
          aria-hidden="true"
        />
      )}
      <MoreButton
        t={t}
        onMore={onMore}
        className={`absolute top-2 right-2 h-7 w-7 items-center justify-center rounded-md bg-bg/90 text-muted hover:text-ink ${
          menuOpen ? 'flex' : 'hidden group-hover:flex group-focus-within:flex'
        }`}
      />
    </div>
  );
}
