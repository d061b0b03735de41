// What a card dropped on the board does: a column or a card of another
// status gives the task that status; a card of the same status reorders,
// but only among tasks of the same note and depth (and, in progress, of
// the same priority), as the back end can move a task only there.
import { issueKey, priorityRank, type Columns, type Issue, type IssueStatus } from './issues';

export type DropTarget = { column: IssueStatus } | { issue: Issue };

export type DropOutcome =
  { kind: 'status'; status: IssueStatus } | { kind: 'move'; target: Issue; after: boolean } | null;

export function dropOutcome(dragged: Issue, over: DropTarget, columns: Columns): DropOutcome {
  if ('column' in over) return over.column === dragged.status ? null : { kind: 'status', status: over.column };
  const target = over.issue;
  if (target.status !== dragged.status) return { kind: 'status', status: target.status };
  if (issueKey(target) === issueKey(dragged)) return null;
  if (target.rel !== dragged.rel || target.depth !== dragged.depth) return null;
  if (dragged.status === 'doing' && priorityRank(target.priority) !== priorityRank(dragged.priority)) return null;
  const column = columns[dragged.status].map(issueKey);
  const from = column.indexOf(issueKey(dragged));
  const to = column.indexOf(issueKey(target));
  if (from < 0 || to < 0) return null;
  return { kind: 'move', target, after: from < to };
}
