// "Copy for an agent": a brief in plain text that tells an agent what the
// task is, where it is written, what was decided and which notes link to
// its page, and how to report back through the MCP tools.
import { toastError, notify } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { t } from '../../texts';
import type { Issue, IssueStatus } from './issues';
import { pageOf } from './titleParts';

export interface Backlink {
  rel: string;
  title: string;
  snippets: string[];
}

const STATUS_WORDS: Record<IssueStatus, string> = {
  todo: 'todo',
  doing: 'in progress',
  done: 'done',
  canceled: 'canceled',
};
const LINKING_NOTES = 5;
const SNIPPETS = 2;
const SNIPPET_CHARS = 200;

function snippetLine(snippet: string): string {
  const s = snippet.replace(/\s+/g, ' ').trim();
  const chars = [...s];
  return `  > ${chars.length > SNIPPET_CHARS ? `${chars.slice(0, SNIPPET_CHARS).join('')}…` : s}`;
}

export function asBacklinks(list: unknown): Backlink[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter(
      (b): b is Record<string, unknown> =>
        !!b && typeof b === 'object' && typeof (b as { rel?: unknown }).rel === 'string',
    )
    .map((b) => ({
      rel: b.rel as string,
      title: typeof b.title === 'string' ? b.title : (b.rel as string),
      snippets: Array.isArray(b.snippets) ? b.snippets.filter((x): x is string => typeof x === 'string') : [],
    }));
}

export function briefText(
  issue: Issue,
  projectName: string,
  page: string | null,
  backlinks: readonly Backlink[],
): string {
  const lines = [
    `Work on this issue from the Vaskel project "${projectName}":`,
    '',
    `> ${issue.title}`,
    '',
    `- Status: ${STATUS_WORDS[issue.status]}`,
  ];
  const facts: string[] = [];
  if (issue.priority) facts.push(`priority: ${issue.priority}`);
  if (issue.due) facts.push(`due: ${issue.due}`);
  if (issue.tags.length) facts.push(`tags: ${issue.tags.map((tag) => `#${tag}`).join(' ')}`);
  if (facts.length) lines.push(`- ${facts.join(' · ')}`);
  lines.push(`- Where it is written: ${issue.rel}, line ${issue.line + 1}`);
  if (page) lines.push(`- Its page: ${page} (read it first)`);
  if (issue.notes.length) {
    lines.push('', 'Decisions and notes already recorded under it:');
    for (const n of issue.notes) lines.push(`- ${n}`);
  }
  const others = page ? backlinks.filter((b) => b.rel !== issue.rel) : [];
  if (others.length) {
    lines.push('', 'Other notes that link to its page:');
    for (const b of others.slice(0, LINKING_NOTES)) {
      lines.push(`- ${b.title} (${b.rel})`);
      for (const s of b.snippets.slice(0, SNIPPETS)) lines.push(snippetLine(s));
    }
    if (others.length > LINKING_NOTES) lines.push(`- …and ${others.length - LINKING_NOTES} more`);
  }
  lines.push(
    '',
    'With the Vaskel MCP tools: read the notes above with read_note, call claim_issue (path, line, text from list_issues) before you start, add_decision for what you decide, and set_issue_status to done when finished.',
  );
  return lines.join('\n');
}

export async function copyBrief(issue: Issue, projectName: string): Promise<void> {
  try {
    const page = pageOf(issue.title);
    let backlinks: Backlink[] = [];
    if (page) backlinks = asBacklinks(await commandClient.noteBacklinks(page).catch(() => []));
    await navigator.clipboard.writeText(briefText(issue, projectName, page, backlinks));
  } catch (e) {
    toastError(e);
    return;
  }
  countUsage('issue_brief');
  notify(t('projects.briefCopied'));
}
