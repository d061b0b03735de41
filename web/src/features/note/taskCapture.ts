// "Create task" of the selection menu: the selected text becomes a task
// line with a link back to its note, added to the note's project (or to a
// project the user picks).
import { toastError, notify, notifyError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { projectOf, useProjectsStore, type ProjectSummary } from '../../stores/projectsStore';
import { useTabStore } from '../../stores/tabStore';
import { t } from '../../texts';
import { encodePath } from '../editor/markdown/noteLinks';

/** The task line for a selection in the note `rel`, or null when nothing is left of the text. */
export function captureLine(selected: string, rel: string): string | null {
  const text = selected
    .replace(/\s+/g, ' ')
    .replace(/^\s*(?:[-*+]\s+(?:\[[ xX/-]\]\s+)?|\d+[.)]\s+)/, '')
    .trim();
  if (!text) return null;
  const name = (rel.split('/').pop() ?? rel).replace(/\.md$/i, '').replace(/[[\]]/g, ' ');
  return `${text} [${name}](${encodePath(rel)})`;
}

export async function addCapturedTask(project: ProjectSummary, line: string): Promise<void> {
  try {
    await commandClient.addIssue(project.rel, line, null);
  } catch (e) {
    toastError(e);
    return;
  }
  countUsage('issue_capture');
  useTabStore.getState().notesChanged();
  void useProjectsStore.getState().load();
  notify(t('projects.captured', { project: project.name }));
}

/**
 * Adds the line to the note's project at once; otherwise asks which project
 * with a menu at `at`. Nothing happens for an empty selection.
 */
export async function captureTask(selected: string, rel: string, at: { x: number; y: number }): Promise<void> {
  const line = captureLine(selected, rel);
  if (!line) return;
  const store = useProjectsStore.getState();
  if (store.projects.length === 0) await store.load();
  const projects = useProjectsStore.getState().projects;
  if (projects.length === 0) {
    notifyError(t('projects.captureNone'));
    return;
  }
  const home = projectOf(projects, rel);
  if (home) await addCapturedTask(home, line);
  else useProjectsStore.getState().setPicker({ line, at });
}
