// What a click on a link in a note does: web and mail addresses go to the
// system, links of a note outside the vault are resolved by the back end,
// and note links open the note, creating it (or the day's journal note)
// when it does not exist yet. Nothing else is followed.
import type { ExternalNote, NoteRef } from '../../ipc/types';
import { headingOfHref, noteRelOfHref } from '../editor/markdown/noteLinks';

export interface LinkDeps {
  openUrl(url: string): Promise<unknown>;
  openExternalLink(path: string, href: string): Promise<ExternalNote | null>;
  openExternal(note: ExternalNote): void;
  notes(): readonly string[];
  openDaily(date: Date): Promise<unknown>;
  create(rel: string): Promise<string | null>;
  show(rel: string, aside: boolean): void;
  reveal(rel: string, heading: string | null): void;
  error(e: unknown): void;
}

const WEB = /^(?:https?:|mailto:)/i;

// A note path inside the notes folder: "." and empty segments dropped, no
// way up out of it.
export function insideVault(rel: string): string | null {
  const parts: string[] = [];
  for (const part of rel.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..' || part.includes('\\')) return null;
    parts.push(part);
  }
  return parts.length ? parts.join('/') : null;
}

function realDate(rel: string): Date | null {
  const m = /^journal\/(\d{4})-(\d{2})-(\d{2})\.md$/i.exec(rel);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

export async function followLink(href: string, from: NoteRef, aside: boolean, deps: LinkDeps): Promise<void> {
  if (WEB.test(href)) {
    await deps.openUrl(href).catch(deps.error);
    return;
  }
  if (from.kind === 'external') {
    try {
      const note = await deps.openExternalLink(from.path, href);
      if (note) deps.openExternal(note);
    } catch (e) {
      deps.error(e);
    }
    return;
  }
  const decoded = noteRelOfHref(href);
  const wanted = decoded && insideVault(decoded);
  if (!wanted) return;
  const lower = wanted.toLowerCase();
  let rel = deps.notes().find((n) => n.toLowerCase() === lower) ?? null;
  if (!rel) {
    const day = realDate(wanted);
    if (day) {
      await deps.openDaily(day);
      return;
    }
    rel = await deps.create(wanted);
    if (!rel) return;
  }
  deps.show(rel, aside);
  const heading = headingOfHref(href);
  deps.reveal(rel, heading);
}
