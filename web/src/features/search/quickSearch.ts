// The palette's quick search: the input settles for a moment, then the
// text goes to the back end. Answers come back in any order; only the one
// for the text typed last is taken, so a slow answer to an earlier text
// never replaces newer hits.
import type { SearchHit } from '../../models/search/types';

export const QUICK_DELAY_MS = 120;
export const QUICK_LIMIT = 12;

export interface QuickSearch {
  input(text: string): void;
  cancel(): void;
}

export function quickSearch(
  search: (text: string) => Promise<SearchHit[]>,
  onHits: (hits: SearchHit[]) => void,
  delay = QUICK_DELAY_MS,
): QuickSearch {
  let typed = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    input(text) {
      const mine = ++typed;
      clearTimeout(timer);
      const query = text.trim();
      if (query === '') {
        onHits([]);
        return;
      }
      timer = setTimeout(() => {
        search(query).then(
          (hits) => mine === typed && onHits(Array.isArray(hits) ? hits : []),
          () => mine === typed && onHits([]),
        );
      }, delay);
    },
    cancel() {
      typed++;
      clearTimeout(timer);
    },
  };
}
