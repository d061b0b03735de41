// The drag set-up the views with movable entries share: a press becomes a
// drag once the pointer has moved a few pixels, drop targets are measured
// when the view says, and a chip beside the pointer stands for what is
// dragged (no drop animation: the entry moves in the list instead).
import {
  PointerSensor,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DndContextProps,
  type DragOverlayProps,
  type MeasuringStrategy,
  type Modifier,
} from '@dnd-kit/core';
import { useMemo } from 'react';

export interface DragSetupOptions {
  /** Pixels the pointer moves before a press becomes a drag. */
  distance: number;
  collisionDetection: CollisionDetection;
  /** When the drop targets are measured. */
  measure: MeasuringStrategy;
  /** Where the chip's top left corner sits from the pointer. */
  chipOffset: { x: number; y: number };
  onDragStart: NonNullable<DndContextProps['onDragStart']>;
  onDragOver: NonNullable<DndContextProps['onDragOver']>;
  onDragEnd: NonNullable<DndContextProps['onDragEnd']>;
  onDragCancel: NonNullable<DndContextProps['onDragCancel']>;
}

// The chip keeps its corner at the offset from the pointer, wherever in
// the dragged entry the press was.
function besidePointer({ x, y }: { x: number; y: number }): Modifier {
  return ({ activatorEvent, activeNodeRect, transform }) => {
    if (!(activatorEvent instanceof MouseEvent) || !activeNodeRect) return transform;
    return {
      ...transform,
      x: transform.x + activatorEvent.clientX - activeNodeRect.left + x,
      y: transform.y + activatorEvent.clientY - activeNodeRect.top + y,
    };
  };
}

/** The props of the view's `DndContext` and of its `DragOverlay`. */
export function useDragSetup(options: DragSetupOptions): {
  context: DndContextProps;
  overlay: Pick<DragOverlayProps, 'dropAnimation' | 'modifiers'>;
} {
  const { distance, measure } = options;
  const { x, y } = options.chipOffset;
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance } }));
  const measuring = useMemo(() => ({ droppable: { strategy: measure } }), [measure]);
  const modifiers = useMemo(() => [besidePointer({ x, y })], [x, y]);
  return {
    context: {
      sensors,
      collisionDetection: options.collisionDetection,
      measuring,
      onDragStart: options.onDragStart,
      onDragOver: options.onDragOver,
      onDragEnd: options.onDragEnd,
      onDragCancel: options.onDragCancel,
    },
    overlay: { dropAnimation: null, modifiers },
  };
}
