import type { TreeNode } from '../../ipc/types';
import { IconFile, IconFolder } from '@tabler/icons-react';
import { t } from '../../texts';

function displayName(node: TreeNode): string {
  return node.kind === 'note' ? node.name.replace(/\.(md|markdown)$/i, '') : node.name;
}

function Nodes({ nodes, depth }: { nodes: TreeNode[]; depth: number }) {
  return (
    <ul role={depth === 0 ? 'tree' : 'group'} className="flex flex-col">
      {nodes.map((node) => (
        <li key={node.rel} role="treeitem" aria-expanded={node.kind === 'folder' ? true : undefined} data-rel={node.rel}>
          <div
            className="flex items-center gap-1.5 truncate rounded px-2 py-0.5 text-sm"
            style={{ paddingLeft: `${0.5 + depth * 0.9}rem` }}
          >
            {node.kind === 'folder' ? (
              <IconFolder size={15} stroke={1.6} className="shrink-0 opacity-60" />
            ) : (
              <IconFile size={15} stroke={1.6} className="shrink-0 opacity-60" />
            )}
            <span className="truncate">{displayName(node)}</span>
          </div>
          {node.children && node.children.length > 0 && <Nodes nodes={node.children} depth={depth + 1} />}
        </li>
      ))}
    </ul>
  );
}

export function NoteTree({ tree }: { tree: TreeNode[] }) {
  if (tree.length === 0) return <p className="px-3 py-2 text-sm opacity-60">{t('tree.empty')}</p>;
  return <Nodes nodes={tree} depth={0} />;
}
