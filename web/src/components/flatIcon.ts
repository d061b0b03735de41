// Tabler's outline icons draw each stroke as a <path> of its own. Lists show
// dozens of icons at once, and an icon drawn as one path is a handful of
// elements fewer to style and lay out; it looks the same, since every
// stroke takes the icon's one opaque paint.
import { createReactComponent, type IconNode } from '@tabler/icons-react';

export function flatIconNode(node: IconNode): IconNode {
  const plain = node.every(
    ([tag, attrs]) =>
      tag === 'path' && attrs.d?.startsWith('M') && Object.keys(attrs).every((k) => k === 'd' || k === 'key'),
  );
  if (node.length < 2 || !plain) return node;
  return [['path', { d: node.map(([, attrs]) => attrs.d).join(' '), key: 'svg-0' }]];
}

/** The icon `name` (as Tabler spells it) drawn from `node` as one path. */
export function flatIcon(name: string, node: IconNode) {
  return createReactComponent('outline', name, name, flatIconNode(node));
}
