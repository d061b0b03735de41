import { useDroppable } from '@dnd-kit/core';
import type { ReactNode } from 'react';

// The shown folder's background as a drop target (counted only when no card
// or crumb is under the pointer). One id whichever folder is shown, so a
// folder entered during a drag takes drops at once.
export function LibraryBackground({ dir, enabled, children }: { dir: string; enabled: boolean; children: ReactNode }) {
  const drop = useDroppable({ id: 'bg:', data: { folder: dir }, disabled: !enabled });
  return (
    <div ref={drop.setNodeRef} className="min-h-full pb-8" data-testid="library-background">
      {children}
    </div>
  );
}
