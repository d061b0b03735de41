import {
  IconArrowsRightLeft,
  IconDots,
  IconEye,
  IconFilePlus,
  IconFolderOpen,
  IconLayoutSidebarRight,
  IconPencil,
  IconPin,
  IconPinnedOff,
  IconTrash,
} from '@tabler/icons-react';
import type { MenuEntry } from '../../components/ContextMenu';
import { toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import type { TreeNode } from '../../ipc/types';
import { createNote, deleteEntry } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import type { Translate } from '../../texts';
import { openToSide } from '../../stores/navigation';

const icon = (I: typeof IconPin) => <I size={15} stroke={1.7} />;

interface Options {
  t: Translate;
  node: TreeNode;
  pinned: boolean;
  onOpen(): void;
  onRename(): void;
  onMove(): void;
}

// The menu of a library card, folder or note.
export function cardMenu(o: Options): MenuEntry[] {
  const { t, node } = o;
  const items: MenuEntry[] = [{ label: t('library.open'), icon: icon(IconFolderOpen), onSelect: o.onOpen }];
  if (node.kind === 'folder') {
    items.push({
      label: t('library.newNoteHere'),
      icon: icon(IconFilePlus),
      onSelect: () => void createNote(node.rel),
    });
  } else {
    items.push(
      {
        label: t('split.openAside'),
        icon: icon(IconLayoutSidebarRight),
        onSelect: () => openToSide({ kind: 'vault', rel: node.rel }),
      },
      {
        label: o.pinned ? t('pinned.remove') : t('pinned.add'),
        icon: icon(o.pinned ? IconPinnedOff : IconPin),
        onSelect: () => void useVaultStore.getState().togglePin(node.rel),
      },
    );
  }
  items.push(
    { label: t('tree.rename'), icon: icon(IconPencil), onSelect: o.onRename },
    { label: t('library.moveTo'), icon: icon(IconArrowsRightLeft), onSelect: o.onMove },
    {
      label: t('tree.revealInFinder'),
      icon: icon(IconEye),
      onSelect: () => void commandClient.revealEntry(node.rel).catch(toastError),
    },
    'separator',
    { label: t('tree.trash'), icon: icon(IconTrash), danger: true, onSelect: () => void deleteEntry(node.rel) },
  );
  return items;
}

// A card's "More" button: it opens the card's menu and never starts a drag
// or opens the card.
export function MoreButton({
  t,
  className,
  onMore,
}: {
  t: Translate;
  className: string;
  onMore(ev: React.MouseEvent<HTMLButtonElement>): void;
}) {
  return (
    <button
      type="button"
      aria-label={t('library.more')}
      title={t('library.more')}
      data-testid="library-more"
      onPointerDown={(ev) => ev.stopPropagation()}
      onClick={(ev) => {
        ev.stopPropagation();
        onMore(ev);
      }}
      className={className}
    >
      <IconDots size={15} stroke={1.8} />
    </button>
  );
}
