// The one change dialog of the main window: whoever asks shows it, with
// the mark to show.
import { create } from 'zustand';
import type { ChangeMark } from './ChangeDialog';

export const useChangeView = create<{ mark: ChangeMark | null; show(mark: ChangeMark): void; close(): void }>(
  (set) => ({
    mark: null,
    show: (mark) => set({ mark }),
    close: () => set({ mark: null }),
  }),
);
