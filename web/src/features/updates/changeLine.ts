// A release note's change line as it is shown: plain text, `inline code`
// (shown without its backticks) and https addresses (shown without their
// scheme, opened in the browser). An address ends before a closing
// punctuation mark, so "see https://x.org/a." links only to the address.
export type LinePart =
  { kind: 'text'; text: string } | { kind: 'code'; text: string } | { kind: 'link'; url: string; text: string };

const PARTS = /`([^`]+)`|(https:\/\/\S*[^\s.,;:!?)）。，；：])/g;

export function splitChangeLine(line: string): LinePart[] {
  const parts: LinePart[] = [];
  let at = 0;
  for (const m of line.matchAll(PARTS)) {
    const start = m.index ?? 0;
    if (start > at) parts.push({ kind: 'text', text: line.slice(at, start) });
    if (m[1] !== undefined) parts.push({ kind: 'code', text: m[1] });
    else parts.push({ kind: 'link', url: m[2], text: m[2].slice('https://'.length) });
    at = start + m[0].length;
  }
  if (at < line.length) parts.push({ kind: 'text', text: line.slice(at) });
  return parts;
}
