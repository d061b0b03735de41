// Links to notes: a Markdown link whose target is the note's path relative
// to the notes folder, each path segment percent-encoded, optionally with
// "#" and the heading. Wiki links are read into such links.

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

const HEX = /^\+?[0-9a-f]{1,2}$/i;

// Made once: each is costly to make, and links are read again on every keystroke.
const encoder = new TextEncoder();
const decoder = new TextDecoder();

/**
 * Every "%" and two hexadecimal digits after it as the byte they give, the
 * bytes read as UTF-8 (malformed ones as U+FFFD); a "%" without two digits
 * stays. The back end reads link targets this same way, so a click opens the
 * note whose backlinks list the link. As there, "+" counts as a sign: "%+A"
 * is the byte 0x0A.
 */
export function percentDecode(text: string): string {
  if (!text.includes('%')) return text;
  const bytes = encoder.encode(text);
  const out: number[] = [];
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0x25 && i + 2 < bytes.length) {
      const pair = String.fromCharCode(bytes[i + 1], bytes[i + 2]);
      if (HEX.test(pair)) {
        out.push(parseInt(pair, 16));
        i += 2;
        continue;
      }
    }
    out.push(bytes[i]);
  }
  return decoder.decode(new Uint8Array(out));
}

// The targets read lately: the broken-link marks read the links of the block
// typed in on every keystroke.
const relOf = new Map<string, string | null>();
const REL_CACHE = 512;

/** The note path a link target leads to, or null for web links, anchors and empty targets. */
export function noteRelOfHref(href: string): string | null {
  const hit = relOf.get(href);
  if (hit !== undefined) return hit;
  const rel = readRel(href);
  if (relOf.size >= REL_CACHE) relOf.clear();
  relOf.set(href, rel);
  return rel;
}

function readRel(href: string): string | null {
  // "//host/x" names a host, not a note.
  if (!href || SCHEME.test(href) || href.startsWith('#') || href.startsWith('//')) return null;
  // Query and fragment go before decoding: an encoded "#" is part of the name.
  let path = percentDecode(href.split(/[?#]/, 1)[0]);
  while (path.startsWith('./')) path = path.slice(2);
  path = path.replace(/^\/+/, '');
  if (!path) return null;
  if (!/\.md$/i.test(path)) path += '.md';
  return path;
}

/** The heading a note link's fragment names, decoded; null without one. */
export function headingOfHref(href: string): string | null {
  const hash = href.indexOf('#');
  return hash >= 0 ? percentDecode(href.slice(hash + 1)) : null;
}

export function encodePath(path: string): string {
  return path.split('/').map(encodeURIComponent).join('/');
}

function baseTitle(path: string): string {
  const last = path.split('/').pop() ?? path;
  return last.replace(/\.md$/i, '');
}

/** The note a wiki-link name points to: a path match first, then a file-name match, else a new note. */
export function resolveWikiTarget(name: string, notes: readonly string[]): { path: string; title: string } {
  const wanted = name.trim().replace(/\.md$/i, '');
  const key = wanted.toLowerCase();
  const strip = (rel: string) => rel.replace(/\.md$/i, '').toLowerCase();
  const found = notes.find((rel) => strip(rel) === key) ?? notes.find((rel) => baseTitle(rel).toLowerCase() === key);
  const path = found ?? `${wanted}.md`;
  return { path, title: baseTitle(path) };
}

export function buildNoteLink(path: string, title: string, heading?: string | null): { text: string; href: string } {
  const h = heading?.trim();
  if (!h) return { text: title, href: encodePath(path) };
  return { text: `${title} › ${h}`, href: `${encodePath(path)}#${encodeURIComponent(h)}` };
}

export const WIKI_LINK = /\[\[([^[\]|]+)(?:\|([^[\]]+))?\]\]/;

/** The link a wiki link stands for: its label and href. */
export function wikiLinkTarget(target: string, alias: string | undefined, notes: readonly string[]) {
  const hash = target.indexOf('#');
  const name = hash >= 0 ? target.slice(0, hash) : target;
  const heading = hash >= 0 ? target.slice(hash + 1) : null;
  const { path, title } = resolveWikiTarget(name, notes);
  const built = buildNoteLink(path, title, heading);
  return { label: (alias ?? built.text).trim(), href: built.href };
}

/**
 * Every wiki link outside fenced code and inline code as a Markdown link
 * (an embed, "![[…]]", is not a link and stays)
 * (used for pasted text; notes themselves are read by the wiki-link reader).
 */
export function wikiLinksToMarkdown(text: string, notes: readonly string[]): string {
  const out: string[] = [];
  let fence: string | null = null;
  for (const line of text.split(/(?<=\n)/)) {
    const f = /^\s{0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (f && f[1][0] === fence[0] && f[1].length >= fence.length) fence = null;
      out.push(line);
      continue;
    }
    if (f) {
      fence = f[1];
      out.push(line);
      continue;
    }
    // Code spans keep their text; the rest is converted.
    out.push(
      line
        .split(/(`+[^`]*?`+)/)
        .map((part, i) =>
          i % 2
            ? part
            : part.replace(new RegExp(`(?<!!)${WIKI_LINK.source}`, 'g'), (_m, target: string, alias?: string) => {
                const { label, href } = wikiLinkTarget(target, alias, notes);
                return `[${label}](${href})`;
              }),
        )
        .join(''),
    );
  }
  return out.join('');
}
