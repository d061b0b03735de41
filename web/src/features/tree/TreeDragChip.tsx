// What follows the pointer in a drag of the tree: the first dragged entry
// and, for more, how many.
import { IconFileText, IconFolder } from '@tabler/icons-react';
import type { TreeNode } from '../../ipc/types';
import { useT } from '../../texts';
import { displayName } from '../../models/tree/treeModel';

export function TreeDragChip({ first, count }: { first: TreeNode; count: number }) {
  const t = useT();
  return (
    <div
      data-testid="drag-chip"
      className="flex h-[30px] w-[208px] items-center gap-2 rounded-lg border border-line bg-menu px-2.5 text-[13px] text-ink shadow-[0_10px_28px_-6px_rgb(0_0_0/0.3)]"
    >
      {first.kind === 'folder' ? (
        <IconFolder size={16} stroke={1.6} className="shrink-0 text-muted" />
      ) : (
        <IconFileText size={16} stroke={1.6} className="shrink-0 text-faint" />
      )}
      <span className="min-w-0 flex-1 truncate">{displayName(first)}</span>
      {count > 1 && (
        <span className="shrink-0 rounded-full bg-invert px-1.5 text-[11px] leading-[18px] font-medium text-invert-ink">
          {t('tree.selectedCount', { count })}
        </span>
      )}
    </div>
  );
}
