// How the settings search decides what shows: the query is the search
// text trimmed and lower-cased; a group shows whole when its title, plain
// hint or keywords hold it, else each row shows when its own words do.
// Only plain texts are searched: a hint drawn as a path or a status is
// found through the keywords it was given.

export function settingsQuery(text: string): string {
  return text.trim().toLowerCase();
}

// Whether any of the texts holds the query; anything that is not a string
// (a drawn label, an absent hint) counts for nothing.
export function holdsQuery(query: string, ...texts: unknown[]): boolean {
  if (query === '') return true;
  return texts.some((text) => typeof text === 'string' && text.toLowerCase().includes(query));
}
