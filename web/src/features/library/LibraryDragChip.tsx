// What follows the pointer in a drag of the library: the entry's kind and name.
import { IconFile, IconFolder } from '@tabler/icons-react';
import type { TreeNode } from '../../ipc/types';
import { displayName } from '../../models/tree/treeModel';

export function LibraryDragChip({ node }: { node: TreeNode }) {
  return (
    <div
      className="pointer-events-none flex h-[30px] max-w-[240px] items-center gap-1.5 rounded-md bg-menu px-2.5 text-[12.5px] text-ink shadow-lg ring-1 ring-line"
      style={{ transform: 'rotate(-2deg)', transformOrigin: 'top left', width: 'max-content' }}
      data-testid="library-drag-chip"
    >
      {node.kind === 'folder' ? <IconFolder size={14} stroke={1.8} /> : <IconFile size={14} stroke={1.8} />}
      <span className={`truncate ${node.kind === 'folder' ? 'font-semibold' : ''}`}>{displayName(node)}</span>
    </div>
  );
}
