// The tree's multi-selection: plain, toggle and range clicks, and the
// keyboard's extension of it.
export interface Selection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export const noSelection: Selection = { selected: new Set(), anchor: null };

export function plainClick(rel: string): Selection {
  return { selected: new Set(), anchor: rel };
}

// ⌘ (Ctrl outside macOS): the row joins or leaves the selection; an empty
// selection first takes the current note when it is another row.
export function toggleClick(sel: Selection, rel: string, current: string | null): Selection {
  const next = new Set(sel.selected);
  if (next.size === 0 && current && current !== rel) next.add(current);
  if (next.has(rel)) next.delete(rel);
  else next.add(rel);
  return { selected: next, anchor: rel };
}

// Shift: every visible row from the anchor (or the current note, or the
// clicked row) to the clicked one; the anchor stays.
export function rangeClick(sel: Selection, rel: string, visible: readonly string[], current: string | null): Selection {
  const from =
    sel.anchor && visible.includes(sel.anchor) ? sel.anchor : current && visible.includes(current) ? current : rel;
  const a = visible.indexOf(from);
  const b = visible.indexOf(rel);
  if (a < 0 || b < 0) return sel;
  const [lo, hi] = a <= b ? [a, b] : [b, a];
  return { selected: new Set(visible.slice(lo, hi + 1)), anchor: sel.anchor };
}

// Shift with an arrow key: an empty selection first takes the focused row,
// then the row moved to joins.
export function extendTo(sel: Selection, focused: string, next: string): Selection {
  const selected = new Set(sel.selected);
  if (selected.size === 0) selected.add(focused);
  selected.add(next);
  return { selected, anchor: sel.anchor ?? focused };
}

// Rels that are no longer in the tree leave the selection.
export function pruneSelection(sel: Selection, exists: (rel: string) => boolean): Selection {
  const kept = [...sel.selected].filter(exists);
  if (kept.length === sel.selected.size) return sel;
  return { selected: new Set(kept), anchor: sel.anchor && exists(sel.anchor) ? sel.anchor : null };
}
