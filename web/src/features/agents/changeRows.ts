// Line comparison of two texts: the lines they share at both ends, then a
// longest common subsequence over the middle, bounded so that a huge
// change costs no more than a plain removal and addition.

export type DiffRow = { kind: 'same' | 'del' | 'add'; text: string };
export type ChangeRow = DiffRow | { kind: 'skip'; count: number };

// Above this many middle lines on either side the table is not built.
export const DIFF_LIMIT = 1200;
export const CONTEXT_LINES = 3;

export function splitLines(text: string): string[] {
  return text === '' ? [] : text.split('\n');
}

// Every line of both texts, in order: same, removed (del) or added (add).
export function lineDiff(before: string, after: string): DiffRow[] {
  const a = splitLines(before);
  const b = splitLines(after);
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let end = 0;
  while (end < a.length - start && end < b.length - start && a[a.length - 1 - end] === b[b.length - 1 - end]) end++;

  const rows: DiffRow[] = [];
  for (let i = 0; i < start; i++) rows.push({ kind: 'same', text: a[i] });
  const m = a.length - start - end;
  const n = b.length - start - end;
  if (m > DIFF_LIMIT || n > DIFF_LIMIT) {
    for (let i = 0; i < m; i++) rows.push({ kind: 'del', text: a[start + i] });
    for (let j = 0; j < n; j++) rows.push({ kind: 'add', text: b[start + j] });
  } else {
    // lcs[i * w + j]: the longest common subsequence of the middle parts
    // from old line i and new line j on.
    const w = n + 1;
    const lcs = new Uint16Array((m + 1) * w);
    for (let i = m - 1; i >= 0; i--) {
      for (let j = n - 1; j >= 0; j--) {
        lcs[i * w + j] =
          a[start + i] === b[start + j]
            ? lcs[(i + 1) * w + j + 1] + 1
            : Math.max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
      }
    }
    let i = 0;
    let j = 0;
    while (i < m && j < n) {
      if (a[start + i] === b[start + j]) {
        rows.push({ kind: 'same', text: a[start + i] });
        i++;
        j++;
      } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
        rows.push({ kind: 'del', text: a[start + i] });
        i++;
      } else {
        rows.push({ kind: 'add', text: b[start + j] });
        j++;
      }
    }
    for (; i < m; i++) rows.push({ kind: 'del', text: a[start + i] });
    for (; j < n; j++) rows.push({ kind: 'add', text: b[start + j] });
  }
  for (let k = a.length - end; k < a.length; k++) rows.push({ kind: 'same', text: a[k] });
  return rows;
}

// The changes with `context` lines around each; every other run of
// unchanged lines becomes one skip row with its count.
export function foldContext(rows: readonly DiffRow[], context = CONTEXT_LINES): ChangeRow[] {
  const near = new Uint8Array(rows.length);
  rows.forEach((row, k) => {
    if (row.kind === 'same') return;
    for (let x = Math.max(0, k - context); x <= Math.min(rows.length - 1, k + context); x++) near[x] = 1;
  });
  const out: ChangeRow[] = [];
  let skipped = 0;
  rows.forEach((row, k) => {
    if (near[k]) {
      if (skipped) out.push({ kind: 'skip', count: skipped });
      skipped = 0;
      out.push(row);
    } else {
      skipped++;
    }
  });
  if (skipped) out.push({ kind: 'skip', count: skipped });
  return out;
}

export function changeRows(before: string, after: string): ChangeRow[] {
  return foldContext(lineDiff(before, after));
}

// How many lines a comparison adds and removes.
export function changeCounts(rows: readonly ChangeRow[]): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const row of rows) {
    if (row.kind === 'add') added++;
    else if (row.kind === 'del') removed++;
  }
  return { added, removed };
}
