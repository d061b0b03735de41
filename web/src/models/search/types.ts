// The answers of quick search and full search, as the back end sends them.

export interface LinePart {
  text: string;
  hit: boolean;
}

export interface LineHit {
  line: number;
  parts: LinePart[];
  reveal: string;
}

export interface NoteHits {
  rel: string;
  title: string;
  titleMatch: boolean;
  lines: LineHit[];
  more: number;
}

export interface SearchResults {
  notes: NoteHits[];
  totalLines: number;
  totalNotes: number;
}

export interface SearchHit {
  rel: string;
  title: string;
  snippet: string;
  titleMatch: boolean;
  term: string;
}
