// A linking line of another note read into parts to draw as text: plain
// runs, links (marked when they point at this note) and marked runs.
import { noteRelOfHref } from '../editor/markdown/noteLinks';

export type SnippetPart =
  { kind: 'text'; text: string } | { kind: 'link'; text: string; self: boolean } | { kind: 'mark'; text: string };

const stripMd = (rel: string) => rel.trim().replace(/\.md$/i, '').toLowerCase();
const fileName = (rel: string) => stripMd(rel).split('/').pop() ?? '';

// The index just past the bracket or parenthesis closing the one at `at`.
function closing(s: string, at: number, open: string, close: string): number {
  let depth = 0;
  for (let i = at; i < s.length; i++) {
    if (s[i] === open) depth++;
    else if (s[i] === close && --depth === 0) return i + 1;
  }
  return -1;
}

function clean(text: string): string {
  return text.replace(/\*\*|__|~~|`/g, '').replace(/\s+/g, ' ');
}

export function snippetParts(snippet: string, rel: string): SnippetPart[] {
  const me = stripMd(rel);
  const myName = fileName(rel);
  const s = snippet
    .trim()
    .replace(/^(?:[-*+]|\d+[.)])\s+/, '')
    .replace(/^\[[ xX]\]\s+/, '');
  const parts: SnippetPart[] = [];
  let plain = '';
  const flush = () => {
    if (plain) parts.push({ kind: 'text', text: plain });
    plain = '';
  };
  let i = 0;
  while (i < s.length) {
    if (s.startsWith('[[', i)) {
      const end = s.indexOf(']]', i + 2);
      if (end >= 0) {
        const inner = s.slice(i + 2, end);
        const bar = inner.indexOf('|');
        const target = bar >= 0 ? inner.slice(0, bar) : inner;
        const text = bar >= 0 ? inner.slice(bar + 1) : (target.split('/').pop() ?? target);
        const t = stripMd(target);
        flush();
        parts.push({ kind: 'link', text, self: t === me || t === myName });
        i = end + 2;
        continue;
      }
    }
    const image = s.startsWith('![', i);
    if (image || s[i] === '[') {
      const labelStart = i + (image ? 1 : 0);
      const labelEnd = closing(s, labelStart, '[', ']');
      if (labelEnd > 0 && s[labelEnd] === '(') {
        const targetEnd = closing(s, labelEnd, '(', ')');
        if (targetEnd > 0) {
          const label = s.slice(labelStart + 1, labelEnd - 1);
          const target = (
            s
              .slice(labelEnd + 1, targetEnd - 1)
              .trim()
              .split(/\s+/)[0] ?? ''
          ).replace(/^<|>$/g, '');
          if (image) plain += label;
          else {
            const path = noteRelOfHref(target);
            const text = label || (target.split('/').pop() ?? '').replace(/\.md$/i, '');
            flush();
            parts.push({ kind: 'link', text, self: path !== null && stripMd(path) === me });
          }
          i = targetEnd;
          continue;
        }
      }
    }
    plain += s[i++];
  }
  flush();
  return parts
    .map((p) => ({ ...p, text: clean(p.text) }))
    .filter((p) => p.text.trim() !== '' || (p.kind === 'text' && p.text === ' '));
}

// Every case-insensitive occurrence of `name` in the text parts becomes a marked part.
export function markName(parts: SnippetPart[], name: string): SnippetPart[] {
  if (!name) return parts;
  const needle = name.toLowerCase();
  const out: SnippetPart[] = [];
  for (const p of parts) {
    if (p.kind !== 'text') {
      out.push(p);
      continue;
    }
    const lower = p.text.toLowerCase();
    let from = 0;
    for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, from)) {
      if (at > from) out.push({ kind: 'text', text: p.text.slice(from, at) });
      out.push({ kind: 'mark', text: p.text.slice(at, at + needle.length) });
      from = at + needle.length;
    }
    if (from < p.text.length) out.push({ kind: 'text', text: p.text.slice(from) });
  }
  return out;
}

export const partsText = (parts: SnippetPart[]) => parts.map((p) => p.text).join('');
