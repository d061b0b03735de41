// One folder of the path above the grid; a drop target while an entry
// that may move there is dragged.
import { useDroppable } from '@dnd-kit/core';
import { isValidMoveTarget } from '../../models/tree/treeModel';

export function Crumb({
  rel,
  label,
  last,
  dragRel,
  onGo,
}: {
  rel: string;
  label: string;
  last: boolean;
  dragRel: string | null;
  onGo(): void;
}) {
  const enabled = !!dragRel && isValidMoveTarget(dragRel, rel);
  const drop = useDroppable({ id: `crumb:${rel}`, data: { folder: rel }, disabled: !enabled });
  const over = drop.isOver && enabled;
  return (
    <button
      ref={drop.setNodeRef}
      type="button"
      aria-current={last ? 'page' : undefined}
      data-testid="library-crumb"
      data-rel={rel}
      onClick={onGo}
      className={`max-w-[220px] truncate rounded-md px-1.5 py-0.5 text-[13px] ${last ? 'font-semibold text-ink' : 'text-muted hover:text-ink'} ${
        over ? 'bg-invert text-invert-ink' : ''
      }`}
    >
      {label}
    </button>
  );
}
