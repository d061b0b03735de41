import { create } from 'zustand';

interface UiState {
  typewriterScroll: boolean;
  paragraphFocus: boolean;
  setTypewriterScroll(on: boolean): void;
  setParagraphFocus(on: boolean): void;
  // The command palette: open with its query, or closed (null).
  palette: string | null;
  openPalette(query: string): void;
  closePalette(): void;
}

export const useUiStore = create<UiState>((set) => ({
  typewriterScroll: true,
  paragraphFocus: false,
  setTypewriterScroll: (on) => set({ typewriterScroll: on }),
  setParagraphFocus: (on) => set({ paragraphFocus: on }),
  palette: null,
  openPalette: (query) => set({ palette: query }),
  closePalette: () => set({ palette: null }),
}));
