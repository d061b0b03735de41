// Carrying an edit made to a serialised block over to the block's own
// source: the serialiser's wording of the old block (o) and of the new block
// (n) show what changed; the same change is applied to the source text (t),
// so every byte the edit did not reach stays as the user wrote it. The
// caller checks the result by parsing it again.

export interface Line {
  text: string;
  /** The line's break as written ("\n", "\r\n", "\r"), empty for the last line. */
  eol: string;
}

export function splitLines(text: string): Line[] {
  const lines: Line[] = [];
  const re = /\r\n|\n|\r/g;
  let start = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    lines.push({ text: text.slice(start, m.index), eol: m[0] });
    start = m.index + m[0].length;
  }
  lines.push({ text: text.slice(start), eol: '' });
  return lines;
}

export function commonPrefix(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

export function commonSuffix(a: string, b: string, limit = Math.min(a.length, b.length)): number {
  let i = 0;
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  return i;
}

// Above this many cells the character alignment gives up (the caller then
// writes the serialiser's text for the block).
const MAX_CELLS = 4_000_000;

/**
 * Maps positions of `a` to positions of `b` through a longest common
 * subsequence of their characters. `side` decides where a position that
 * falls next to characters only `b` has lands: before them ("left") or
 * after them ("right"). Null when the strings are too long to align.
 */
export function aligner(a: string, b: string): ((pos: number, side: 'left' | 'right') => number) | null {
  const pre = commonPrefix(a, b);
  const suf = commonSuffix(a, b, Math.min(a.length, b.length) - pre);
  const am = a.slice(pre, a.length - suf);
  const bm = b.slice(pre, b.length - suf);
  const n = am.length;
  const m = bm.length;
  if (n * m > MAX_CELLS) return null;
  // match[i] = index in bm of a's i-th middle character, or -1.
  const match = new Int32Array(n).fill(-1);
  if (n > 0 && m > 0) {
    const w = m + 1;
    const dp = new Uint16Array((n + 1) * w);
    for (let i = n - 1; i >= 0; i--) {
      for (let j = m - 1; j >= 0; j--) {
        dp[i * w + j] =
          am.charCodeAt(i) === bm.charCodeAt(j)
            ? dp[(i + 1) * w + j + 1] + 1
            : Math.max(dp[(i + 1) * w + j], dp[i * w + j + 1]);
      }
    }
    let i = 0;
    let j = 0;
    while (i < n && j < m) {
      if (am.charCodeAt(i) === bm.charCodeAt(j)) match[i++] = j++;
      else if (dp[(i + 1) * w + j] >= dp[i * w + j + 1]) i++;
      else j++;
    }
  }
  // The position in b of a's k-th character, or -1 when b has no such character.
  const image = (k: number) =>
    k < pre ? k : k >= a.length - suf ? b.length - (a.length - k) : match[k - pre] >= 0 ? pre + match[k - pre] : -1;
  return (pos, side) => {
    // Between the matched characters around pos, b may hold characters of
    // its own: some stand in for a's unmatched ones next to pos (a changed
    // delimiter, kept on the side it was), the rest are only b's (left
    // before, right after them).
    let k = pos - 1;
    let before = 0;
    while (k >= 0 && image(k) < 0) {
      k--;
      before++;
    }
    let j = pos;
    let after = 0;
    while (j < a.length && image(j) < 0) {
      j++;
      after++;
    }
    const lo = k >= 0 ? image(k) + 1 : 0;
    const hi = j < a.length ? image(j) : b.length;
    return side === 'left' ? lo + Math.min(before, hi - lo) : hi - Math.min(after, hi - lo);
  };
}

/** The edit from o to n applied to t, or null when t cannot be aligned with o. */
export function patchChars(t: string, o: string, n: string): string | null {
  if (o === n) return t;
  if (t === o) return n;
  const p = commonPrefix(o, n);
  const s = commonSuffix(o, n, Math.min(o.length, n.length) - p);
  const map = aligner(o, t);
  if (!map) return null;
  // The source's own characters around the change (blank lines, markup the
  // wording lacks) stay: a changed range keeps within them, and new text
  // joins the line it is typed on (at a line's start, the text after it).
  const end = o.length - s;
  const atLineStart = p === 0 || o.charCodeAt(p - 1) === 10 || o.charCodeAt(p - 1) === 13;
  const from = p === end ? map(p, atLineStart ? 'right' : 'left') : map(p, 'right');
  const to = p === end ? from : map(end, 'left');
  if (to < from) return null;
  return t.slice(0, from) + n.slice(p, n.length - s) + t.slice(to);
}

// The source has lines the wording has not (blank lines of a loose list the
// serialiser writes tight) or the other way round. Lines are matched from
// both ends up to the change, passing over blank lines only one side has, so
// that only the changed lines are aligned character by character.
function patchUnevenLines(tl: Line[], ol: string[], nl: string[], p: number, s: number, eol: string): string | null {
  const whole = () => patchChars(tl.map((l) => l.text + l.eol).join(''), ol.join(eol), nl.join(eol));
  const blank = (text: string) => !text.trim();
  let i = 0;
  let j = 0;
  while (j < p && i < tl.length) {
    if (tl[i].text === ol[j]) {
      i++;
      j++;
    } else if (blank(tl[i].text)) i++;
    else if (blank(ol[j])) j++;
    else break;
  }
  const oEnd = ol.length - s;
  let ti = tl.length;
  let oj = ol.length;
  while (oj > oEnd && ti > i) {
    if (tl[ti - 1].text === ol[oj - 1]) {
      ti--;
      oj--;
    } else if (blank(tl[ti - 1].text)) ti--;
    else if (blank(ol[oj - 1])) oj--;
    else break;
  }
  if (j !== p || oj !== oEnd || ti <= i || oEnd <= p) return whole();
  const mid = tl.slice(i, ti);
  const tm = mid.map((l, k) => l.text + (k < mid.length - 1 ? l.eol : '')).join('');
  const patched = patchChars(tm, ol.slice(p, oEnd).join(eol), nl.slice(p, nl.length - s).join(eol));
  if (patched === null) return whole();
  const text = (lines: Line[]) => lines.map((l) => l.text + l.eol).join('');
  return text(tl.slice(0, i)) + patched + mid[mid.length - 1].eol + text(tl.slice(ti));
}

/**
 * The edit from o to n (both with "\n" line breaks) applied to t (with any
 * breaks). Lines are compared first, so a change on one line of a long list
 * or table never realigns the others; new lines get `eol`.
 */
export function patchText(t: string, o: string, n: string, eol: string): string | null {
  if (o === n) return t;
  const tl = splitLines(t);
  const ol = o.split('\n');
  const nl = n.split('\n');
  let p = 0;
  while (p < ol.length && p < nl.length && ol[p] === nl[p]) p++;
  let s = 0;
  while (s < ol.length - p && s < nl.length - p && ol[ol.length - 1 - s] === nl[nl.length - 1 - s]) s++;
  if (tl.length !== ol.length) return patchUnevenLines(tl, ol, nl, p, s, eol);
  const head = tl.slice(0, p);
  const tail = tl.slice(tl.length - s);
  const tMid = tl.slice(p, tl.length - s);
  const oMid = ol.slice(p, ol.length - s);
  const nMid = nl.slice(p, nl.length - s);
  let mid: Line[];
  if (oMid.length === nMid.length) {
    mid = [];
    for (let i = 0; i < oMid.length; i++) {
      const text = patchChars(tMid[i].text, oMid[i], nMid[i]);
      if (text === null) return null;
      mid.push({ text, eol: tMid[i].eol });
    }
  } else if (!nMid.length) {
    mid = [];
  } else {
    const tj = tMid.map((l) => l.text).join('\n');
    const joined = patchChars(tj, oMid.join('\n'), nMid.join('\n'));
    if (joined === null) return null;
    const parts = joined.split('\n');
    mid = parts.map((text, i) => ({ text, eol: tMid[i]?.eol || eol }));
    // The last middle line ends as the old middle ended (or the block did).
    const lastEol = tMid.length ? tMid[tMid.length - 1].eol : tail.length ? eol : '';
    if (mid.length) mid[mid.length - 1].eol = lastEol;
    if (!tMid.length && head.length && !tail.length) {
      // Lines added at the very end: the old last line now needs a break.
      head[head.length - 1] = { ...head[head.length - 1], eol };
      mid[mid.length - 1].eol = '';
    }
  }
  if (!mid.length && head.length && !tail.length) {
    // Lines removed at the end: the new last line ends the block.
    head[head.length - 1] = { ...head[head.length - 1], eol: '' };
  }
  return [...head, ...mid, ...tail].map((l) => l.text + l.eol).join('');
}

// Places between two characters of a block's text where its source may
// hold markup: the source positions from just after the character before
// `pos` to just before the character at `pos`.
function gapOf(map: (pos: number, side: 'left' | 'right') => number, pos: number): number[] {
  const a = map(pos, 'left');
  const b = map(pos, 'right');
  const out: number[] = [];
  for (let i = Math.min(a, b); i <= Math.max(a, b); i++) out.push(i);
  return out;
}

/**
 * Texts for a block whose visible text went from `before` to `after` (leaf
 * text, line breaks and block boundaries as "\n", other leaves as U+FFFC):
 * the changed characters replaced right in the source, once for each place
 * between the markup around them where they could stand, each with the
 * forms `write` gives for the new characters. The caller keeps the one that
 * reads back as the edited block. Empty when the edit is more than text.
 */
export function textEditCandidates(
  source: string,
  before: string,
  after: string,
  write: (typed: string) => string[],
  limit = 64,
): string[] {
  if (before === after) return [];
  const p = commonPrefix(before, after);
  const s = commonSuffix(before, after, Math.min(before.length, after.length) - p);
  const end = before.length - s;
  const typed = after.slice(p, after.length - s);
  if (/[\r\n\uFFFC]/.test(typed) || /[\r\n\uFFFC]/.test(before.slice(p, end))) return [];
  const map = aligner(before, source);
  if (!map) return [];
  const starts = gapOf(map, p);
  const ends = p === end ? null : gapOf(map, end);
  const forms = [...new Set(write(typed))];
  const out = new Set<string>();
  for (const from of starts) {
    for (const to of ends ?? [from]) {
      if (to < from) continue;
      for (const form of forms) {
        out.add(source.slice(0, from) + form + source.slice(to));
        if (out.size >= limit) return [...out];
      }
    }
  }
  return [...out];
}

// The container and block markers a line can open with, each with where it stands.
const LINE_MARKER = /[ \t]*(?:(>)|([-+*]|#{1,6})(?=[ \t]|$)|(\d{1,9})([.)])(?=[ \t]|$))[ \t]?/y;

/**
 * Variants of `text` in which one marker at the start of one line the edit
 * changed (lines not in `source`) is written as text: typed words can make
 * a line that continued a paragraph open a list item or a heading.
 */
export function lineStartEscapes(text: string, source: string): string[] {
  const tl = splitLines(text);
  const sl = splitLines(source);
  let head = 0;
  while (head < tl.length && head < sl.length && tl[head].text === sl[head].text) head++;
  let tail = 0;
  while (
    tail < tl.length - head &&
    tail < sl.length - head &&
    tl[tl.length - 1 - tail].text === sl[sl.length - 1 - tail].text
  )
    tail++;
  const out: string[] = [];
  for (let i = head; i < tl.length - tail; i++) {
    const line = tl[i].text;
    LINE_MARKER.lastIndex = 0;
    for (let m = LINE_MARKER.exec(line); m; m = LINE_MARKER.exec(line)) {
      const at = m.index + m[0].search(/[^ \t]/);
      const escaped = m[3]
        ? `${line.slice(0, at + m[3].length)}\\${line.slice(at + m[3].length)}`
        : `${line.slice(0, at)}\\${line.slice(at)}`;
      const lines = tl.slice();
      lines[i] = { ...tl[i], text: escaped };
      out.push(lines.map((l) => l.text + l.eol).join(''));
      if (m[0].length === 0) break;
    }
  }
  return out;
}
