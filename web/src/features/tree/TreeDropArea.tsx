// The tree area: a drop there means the notes folder. It sits inside the
// drag context, as droppables must.
import { useDroppable } from '@dnd-kit/core';
import type { MutableRefObject, ReactNode, UIEvent } from 'react';

export function TreeDropArea(props: {
  scroller: MutableRefObject<HTMLDivElement | null>;
  className: string;
  onScroll(ev: UIEvent<HTMLDivElement>): void;
  onClick(): void;
  children: ReactNode;
}) {
  const drop = useDroppable({ id: 'root', data: { folder: '' } });
  return (
    <div
      ref={(el) => {
        props.scroller.current = el;
        drop.setNodeRef(el);
      }}
      className={props.className}
      onScroll={props.onScroll}
      onClick={props.onClick}
      data-testid="note-tree"
    >
      {props.children}
    </div>
  );
}
