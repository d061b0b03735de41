// A task's title as rows and cards show it: plain text and link parts, with
// the Markdown marks of inline formatting dropped. Never markup.
import { insideVault } from '../note/linkClicks';
import { noteRelOfHref, percentDecode } from '../editor/markdown/noteLinks';

export type TitlePart = { kind: 'text'; text: string } | { kind: 'link'; text: string; target: string };

// A link's label may hold brackets that pair up, one level deep.
export const LABEL = String.raw`((?:[^[\]]|\[[^[\]]*\])*)`;
// An image, a wiki link (with an alias) or a Markdown link.
const TOKEN = new RegExp(
  String.raw`!\[([^\]]*)\]\(([^)]*)\)|\[\[([^[\]|]+)(?:\|([^[\]]+))?\]\]|\[${LABEL}\]\(([^)]*)\)`,
  'g',
);
const LEAD = /^(?:(?:[-*+]|\d+[.)])\s+)?(?:\[[ xX]\]\s+)?/;

const plain = (s: string) => s.replace(/\*\*|__|~~|`/g, '').replace(/\s+/g, ' ');
const lastSegment = (s: string) => s.trim().split('/').pop() ?? s;
const fileName = (target: string) => {
  const t = percentDecode(target.split(/[?#]/, 1)[0]);
  return (t.split('/').pop() ?? t).replace(/\.md$/i, '');
};

export function titleParts(title: string): TitlePart[] {
  const text = title.trim().replace(LEAD, '');
  const parts: TitlePart[] = [];
  let buffer = '';
  const flush = () => {
    if (buffer) parts.push({ kind: 'text', text: plain(buffer) });
    buffer = '';
  };
  let at = 0;
  for (const m of text.matchAll(TOKEN)) {
    buffer += text.slice(at, m.index);
    at = m.index + m[0].length;
    if (m[1] !== undefined) {
      buffer += m[1];
      continue;
    }
    flush();
    if (m[3] !== undefined) parts.push({ kind: 'link', text: plain(m[4] ?? lastSegment(m[3])), target: m[3].trim() });
    else {
      const target = (m[6] ?? '').trim();
      parts.push({ kind: 'link', text: plain(m[5] || fileName(target)), target });
    }
  }
  buffer += text.slice(at);
  flush();
  const out = parts.filter((p) => p.text.trim() !== '' || (p.kind === 'text' && p.text !== ''));
  if (out.length) {
    out[0] = { ...out[0], text: out[0].text.trimStart() };
    const k = out.length - 1;
    out[k] = { ...out[k], text: out[k].text.trimEnd() };
  }
  return out.filter((p) => p.text !== '');
}

/** The parts' texts joined: what a search for the task in its note looks for. */
export const plainTitle = (title: string) =>
  titleParts(title)
    .map((p) => p.text)
    .join('');

const SINGLE_LINK = new RegExp(String.raw`^\[${LABEL}\]\(([^)]+)\)$`);

/** The target of a title that is exactly one Markdown link, else null. */
export function singleLinkTarget(title: string): string | null {
  const m = SINGLE_LINK.exec(title.trim());
  return m ? m[2].trim() : null;
}

/** The note a link target names inside the vault, or null. */
export function linkedNote(target: string): string | null {
  const rel = noteRelOfHref(target);
  return rel ? insideVault(rel) : null;
}

/** The note of the first Markdown link in a title: the task's page. */
export function pageOf(title: string): string | null {
  const m = new RegExp(String.raw`(?<![!\[])\[${LABEL}\]\(([^)]+)\)`).exec(title);
  return m ? linkedNote(m[2].trim()) : null;
}
