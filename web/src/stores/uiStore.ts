import { create } from 'zustand';

interface UiState {
  typewriterScroll: boolean;
  paragraphFocus: boolean;
  setTypewriterScroll(on: boolean): void;
  setParagraphFocus(on: boolean): void;
}

export const useUiStore = create<UiState>((set) => ({
  typewriterScroll: true,
  paragraphFocus: false,
  setTypewriterScroll: (on) => set({ typewriterScroll: on }),
  setParagraphFocus: (on) => set({ paragraphFocus: on }),
}));
