// Links in a note's Markdown source follow notes and folders that moved:
// the back end already rewrote the files on disk, and an open editor must
// make the same change in memory or its next save would undo it.
import type { LinkRewrite } from '../../ipc/types';
import { percentDecode } from '../editor/markdown/noteLinks';

interface Pairs {
  notes: { from: string; to: string }[];
  folders: { from: string; to: string }[];
}

function pairsOf(rewrites: LinkRewrite[]): Pairs {
  const notes: Pairs['notes'] = [];
  const folders: Pairs['folders'] = [];
  for (const r of rewrites) {
    if (/\.md$/i.test(r.from)) notes.push({ from: r.from, to: r.to });
    else folders.push({ from: r.from.replace(/\/+$/, ''), to: r.to.replace(/\/+$/, '') });
  }
  return { notes, folders };
}

const stripMd = (p: string) => p.replace(/\.md$/i, '');
const baseName = (p: string) => stripMd(p.split('/').pop() ?? p);
const encodePath = (p: string) => p.split('/').map(encodeURIComponent).join('/');

interface Edit {
  from: number;
  to: number;
  insert: string;
}

// The end of a Markdown link destination starting at `start`: the ")"
// that closes it, nested parentheses counted; -1 when none does.
function destinationEnd(text: string, start: number): number {
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (c === '\\') i++;
    else if (c === '(') depth++;
    else if (c === ')') {
      if (depth === 0) return i;
      depth--;
    } else if (c === '\n') return -1;
  }
  return -1;
}

function newMarkdownPath(path: string, pairs: Pairs): string | null {
  const key = `${stripMd(path)}.md`.toLowerCase();
  const note = pairs.notes.find((p) => p.from.toLowerCase() === key);
  if (note) return note.to;
  const lower = path.toLowerCase();
  const folder = pairs.folders.find((p) => lower.startsWith(`${p.from.toLowerCase()}/`));
  return folder ? folder.to + path.slice(folder.from.length) : null;
}

function markdownEdits(text: string, pairs: Pairs): Edit[] {
  const edits: Edit[] = [];
  for (let at = text.indexOf(']('); at >= 0; at = text.indexOf('](', at + 2)) {
    const start = at + 2;
    const end = destinationEnd(text, start);
    if (end < 0) continue;
    const dest = text.slice(start, end);
    if (dest === '' || /^[a-z][a-z0-9+.-]*:/i.test(dest) || dest.startsWith('#')) continue;
    const prefix = dest.startsWith('./') ? './' : dest.startsWith('/') ? '/' : '';
    const rest = dest.slice(prefix.length);
    const cut = rest.search(/[?#]/);
    const rawPath = cut >= 0 ? rest.slice(0, cut) : rest;
    const suffix = cut >= 0 ? rest.slice(cut) : '';
    let path = percentDecode(rawPath);
    path = path.replace(/^\.?\//, '');
    const next = newMarkdownPath(path, pairs);
    if (next === null || next === path) continue;
    const insert = prefix + encodePath(next) + suffix;
    if (insert !== dest) edits.push({ from: start, to: end, insert });
  }
  return edits;
}

function wikiEdits(text: string, pairs: Pairs, treeBaseNames: ReadonlySet<string>): Edit[] {
  const edits: Edit[] = [];
  for (let open = text.indexOf('[['); open >= 0; open = text.indexOf('[[', open + 2)) {
    const close = text.indexOf(']]', open + 2);
    if (close < 0) break;
    const inner = text.slice(open + 2, close);
    const bar = inner.indexOf('|');
    const rawTarget = bar >= 0 ? inner.slice(0, bar) : inner;
    const target = rawTarget.trim();
    if (target === '') continue;
    const hash = target.indexOf('#');
    const name = stripMd(hash >= 0 ? target.slice(0, hash) : target);
    const suffix = hash >= 0 ? target.slice(hash) : '';
    const lower = name.toLowerCase();
    let next: string | null = null;
    const note = pairs.notes.find((p) => stripMd(p.from).toLowerCase() === lower);
    if (note) next = stripMd(note.to);
    else {
      const folder = pairs.folders.find((p) => lower.startsWith(`${p.from.toLowerCase()}/`));
      if (folder) next = folder.to + name.slice(folder.from.length);
      else if (!name.includes('/')) {
        const byBase = pairs.notes.find((p) => baseName(p.from).toLowerCase() === lower);
        if (byBase && !treeBaseNames.has(lower)) next = baseName(byBase.to);
      }
    }
    if (next === null) continue;
    const replaced = next + suffix;
    if (replaced === target) continue;
    // Only the target changes; the spaces around it and an alias stay.
    const lead = rawTarget.length - rawTarget.trimStart().length;
    const from = open + 2 + lead;
    edits.push({ from, to: from + target.length, insert: replaced });
  }
  return edits;
}

// The body with its links rewritten; `treeNotes` are the rels the vault
// holds now (a bare wiki name keeps pointing at a note that still has it).
export function rewriteSourceLinks(body: string, rewrites: LinkRewrite[], treeNotes: readonly string[]): string {
  if (rewrites.length === 0) return body;
  const pairs = pairsOf(rewrites);
  const bases = new Set(treeNotes.map((r) => baseName(r).toLowerCase()));
  const edits = [...markdownEdits(body, pairs), ...wikiEdits(body, pairs, bases)].sort((a, b) => b.from - a.from);
  let out = body;
  for (const e of edits) out = out.slice(0, e.from) + e.insert + out.slice(e.to);
  return out;
}
