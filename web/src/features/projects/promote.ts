// "Give it its own page": the task gets a note of its own in the project's
// issues folder and its line becomes a link to that note, tokens kept.
// Steps already done stay done when a later one fails.
import { toastError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTabStore } from '../../stores/tabStore';
import { t } from '../../texts';
import { openNoteAtTop } from '../agents/openNote';
import { encodePath } from '../editor/markdown/noteLinks';
import type { Issue } from './issues';
import { LABEL, titleParts } from './titleParts';

const TITLE_CHARS = 60;
const TRAILING_LINK = new RegExp(String.raw`^(.*?\S)\s*\[${LABEL}\]\(([^)]*)\)$`, 's');

/** Display text with brackets read as spaces: what a page title may hold. */
export function plainText(text: string): string {
  return titleParts(text)
    .map((p) => p.text)
    .join('')
    .replace(/[[\]]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

export interface PromotedPage {
  title: string;
  body: string | null;
  // The link text the task line starts with once the page exists.
  label: string;
}

export function promotedPage(issue: Issue, sourceWord: string): PromotedPage {
  const title = issue.title.trim();
  const m = TRAILING_LINK.exec(title);
  const text = m ? m[1].trim() : title;
  const source = m ? { label: m[2], target: m[3] } : null;
  const plain = plainText(text);
  const chars = [...plain];
  const cut = chars.length > TITLE_CHARS;
  const pageTitle = cut ? `${chars.slice(0, TITLE_CHARS).join('').trimEnd()}…` : plain;
  const paragraphs: string[] = [];
  if (cut) paragraphs.push(plain);
  if (source) paragraphs.push(`${sourceWord}: [${plainText(source.label)}](${source.target})`);
  if (issue.notes.length) paragraphs.push(issue.notes.map((n) => `- ${n}`).join('\n'));
  return { title: pageTitle, body: paragraphs.length ? paragraphs.join('\n\n') : null, label: plain };
}

/** The task text once its page exists: a link to the page, then its tokens. */
export function promotedLine(issue: Issue, label: string, pageRel: string): string {
  const tokens: string[] = issue.tags.map((tag) => `#${tag}`);
  if (issue.priority) tokens.push(`!${issue.priority}`);
  if (issue.due) tokens.push(`@${issue.due}`);
  if (issue.agent) tokens.push(`+${issue.agent}`);
  if (issue.doneBy) tokens.push(`✓by:${issue.doneBy}`);
  if (issue.created) tokens.push(`◷${issue.created}`);
  if (issue.closed && issue.status === 'done') tokens.push(`✓${issue.closed}`);
  if (issue.closed && issue.status === 'canceled') tokens.push(`✗${issue.closed}`);
  return [`[${label}](${encodePath(pageRel)})`, ...tokens].join(' ');
}

export async function promoteIssue(issue: Issue, project: string, reload: () => void): Promise<void> {
  const page = promotedPage(issue, t('projects.source'));
  let rel: string;
  try {
    rel = await commandClient.createIssueNote(project, page.title, page.body);
    const line = promotedLine(issue, page.label, rel);
    await commandClient.replaceIssueText(issue.rel, issue.line, issue.text, line);
    if (issue.notes.length) await commandClient.removeIssueNotes(issue.rel, issue.line, line.trim()).catch(() => 0);
  } catch (e) {
    toastError(e);
    reload();
    return;
  }
  countUsage('issue_promote');
  useTabStore.getState().notesChanged();
  reload();
  void useProjectsStore.getState().load();
  openNoteAtTop(rel);
}
