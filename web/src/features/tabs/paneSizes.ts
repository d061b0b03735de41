// Pane sizes are fractions of the pane area's width, one per pane, summing
// to 1; a pane is never drawn narrower than 280 px while the area has room.
import { MIN_PANE_PX } from '../../models/tabs/panes';

// Dragging the handle between pane i and i + 1 by d (a fraction of the
// area): pane i takes what it can down to the minimum, pane i + 1 the rest
// of the two's width. The minimum is at most half of the two's width.
export function resizePair(sizes: readonly number[], i: number, d: number, areaPx: number): number[] {
  if (i < 0 || i + 1 >= sizes.length || areaPx <= 0) return [...sizes];
  const pair = sizes[i] + sizes[i + 1];
  const min = Math.min(MIN_PANE_PX / areaPx, pair / 2);
  const left = Math.min(pair - min, Math.max(min, sizes[i] + d));
  const out = [...sizes];
  out[i] = left;
  out[i + 1] = pair - left;
  return out;
}

// The sizes as drawn in an area this wide: panes below the minimum are
// raised to it and the others give up width in proportion; when the area
// cannot hold every pane at the minimum, all get an equal share.
export function clampSizes(sizes: readonly number[], areaPx: number): number[] {
  const n = sizes.length;
  if (n === 0 || areaPx <= 0) return [...sizes];
  const min = MIN_PANE_PX / areaPx;
  if (min * n >= 1) return sizes.map(() => 1 / n);
  const out = [...sizes];
  const fixed = new Array<boolean>(n).fill(false);
  for (let round = 0; round < n; round++) {
    const low = out.map((s, i) => !fixed[i] && s < min - 1e-9);
    if (!low.some(Boolean)) break;
    low.forEach((l, i) => {
      if (l) fixed[i] = true;
    });
    const free = 1 - min * fixed.filter(Boolean).length;
    const rest = out.reduce((sum, s, i) => (fixed[i] ? sum : sum + s), 0);
    for (let i = 0; i < n; i++)
      out[i] = fixed[i] ? min : rest > 0 ? (out[i] / rest) * free : free / (n - fixed.filter(Boolean).length);
  }
  return out;
}
