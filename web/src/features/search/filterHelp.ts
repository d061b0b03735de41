// The query filters offered while the last word of the query begins with "$".
import type { TextKey } from '../../texts';

export const FILTERS: { text: string; label: TextKey }[] = [
  { text: '$updated:7d', label: 'search.syntax.updated' },
  { text: '$updated:today', label: 'search.syntax.today' },
  { text: '$updated:>30d', label: 'search.syntax.stale' },
  { text: '$task', label: 'search.syntax.task' },
  { text: '$task:done', label: 'search.syntax.taskDone' },
  { text: '$words:>500', label: 'search.syntax.words' },
];

function lastWord(query: string): { word: string; start: number } {
  const start = query.lastIndexOf(' ') + 1;
  return { word: query.slice(start), start };
}

export function filterHints(query: string): typeof FILTERS {
  const { word } = lastWord(query);
  if (!word.startsWith('$')) return [];
  const w = word.toLowerCase();
  return FILTERS.filter((f) => f.text.startsWith(w) && f.text !== w);
}

// The partial word replaced by the filter and a space.
export function chooseFilter(query: string, text: string): string {
  return query.slice(0, lastWord(query).start) + text + ' ';
}
