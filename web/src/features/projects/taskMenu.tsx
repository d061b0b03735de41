// The task menu (right-click on a card, a row or a status button): the
// statuses, the priorities, a brief for an agent, and a page of its own.
import { IconCopy, IconFilePlus, IconMinus } from '@tabler/icons-react';
import type { MenuEntry } from '../../components/ContextMenu';
import { projectOf, type ProjectSummary } from '../../stores/projectsStore';
import type { Translate } from '../../texts';
import { copyBrief } from './brief';
import { setPriority, setStatus } from './edits';
import { PRIORITIES, STATUSES, type Issue } from './issues';
import { promoteIssue } from './promote';
import { PRIORITY_LABEL, PriorityGlyph, STATUS_LABEL, StatusIcon } from './taskWidgets';
import { singleLinkTarget } from './titleParts';

/** The project a task belongs to here: the chosen one, or under all notes the deepest holding its note. */
export function projectForIssue(
  projects: readonly ProjectSummary[],
  selected: string,
  issue: Issue,
): ProjectSummary | null {
  if (selected)
    return (
      projects.find((p) => p.rel === selected) ?? {
        rel: selected,
        name: selected.split('/').pop() ?? selected,
        todo: 0,
        doing: 0,
        done: 0,
        canceled: 0,
      }
    );
  return projectOf(projects, issue.rel);
}

export function taskMenu(t: Translate, issue: Issue, project: ProjectSummary | null, reload: () => void): MenuEntry[] {
  const entries: MenuEntry[] = [
    ...STATUSES.map((s) => ({
      label: t(STATUS_LABEL[s]),
      icon: <StatusIcon status={s} size={14} />,
      onSelect: () => void setStatus(issue, s),
    })),
    'separator',
    ...PRIORITIES.map((p) => ({
      label: t(PRIORITY_LABEL[p]),
      icon: <PriorityGlyph priority={p} />,
      onSelect: () => void setPriority(issue, p),
    })),
    {
      label: t('projects.priority.none'),
      icon: <IconMinus size={14} stroke={1.8} />,
      onSelect: () => void setPriority(issue, null),
    },
    'separator',
    {
      label: t('projects.copyBrief'),
      icon: <IconCopy size={14} stroke={1.8} />,
      onSelect: () => void copyBrief(issue, project?.name ?? ''),
    },
  ];
  if (project && singleLinkTarget(issue.title) === null) {
    entries.push({
      label: t('projects.promote'),
      icon: <IconFilePlus size={14} stroke={1.8} />,
      onSelect: () => void promoteIssue(issue, project.rel, reload),
    });
  }
  return entries;
}
