import {
  IconArrowsRightLeft,
  IconEye,
  IconFilePlus,
  IconFolderPlus,
  IconLayoutKanban,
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
import { useProjectsStore } from '../../stores/projectsStore';
import { createFolder, createNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import type { Translate } from '../../texts';
import { openToSide } from '../../stores/navigation';

interface Options {
  t: Translate;
  node: TreeNode;
  // The size of the selection the row is part of, or 0.
  many: number;
  pinned: boolean;
  project: boolean;
  onMoveMany(): void;
  onTrashMany(): void;
  onRename(): void;
  onTrash(): void;
  onNewFolder(rel: string | null): void;
}

const icon = (I: typeof IconPin) => <I size={15} stroke={1.7} />;

// The tree's context menu for one entry or for the selection it is in.
export function entryMenu(o: Options): MenuEntry[] {
  const { t, node } = o;
  if (o.many > 1) {
    return [
      { label: t('tree.moveSelected', { count: o.many }), icon: icon(IconArrowsRightLeft), onSelect: o.onMoveMany },
      {
        label: t('tree.trashSelected', { count: o.many }),
        icon: icon(IconTrash),
        danger: true,
        onSelect: o.onTrashMany,
      },
    ];
  }
  const items: MenuEntry[] = [];
  if (node.kind === 'note') {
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
  } else {
    items.push(
      { label: t('common.newNote'), icon: icon(IconFilePlus), onSelect: () => void createNote(node.rel) },
      {
        label: t('common.newFolder'),
        icon: icon(IconFolderPlus),
        onSelect: () => void createFolder(node.rel, t('common.untitled')).then(o.onNewFolder),
      },
    );
    if (o.project) {
      items.push({
        label: t('projects.showTasks'),
        icon: icon(IconLayoutKanban),
        onSelect: () => useProjectsStore.getState().open(node.rel),
      });
    }
    items.push({
      label: o.project ? t('projects.unmark') : t('projects.mark'),
      icon: icon(IconLayoutKanban),
      onSelect: () => void useProjectsStore.getState().mark(node.rel, !o.project),
    });
  }
  items.push(
    'separator',
    {
      label: t('tree.revealInFinder'),
      icon: icon(IconEye),
      onSelect: () => void commandClient.revealEntry(node.rel).catch(toastError),
    },
    { label: t('tree.rename'), icon: icon(IconPencil), onSelect: o.onRename },
    'separator',
    { label: t('tree.trash'), icon: icon(IconTrash), danger: true, onSelect: o.onTrash },
  );
  return items;
}
