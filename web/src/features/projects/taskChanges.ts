// What the agent that finished a task changed while doing it: the notes it
// wrote between its claim and the closing, each with its before and after.
import { commandClient } from '../../ipc/commands';
import { changeCounts, changeRows, type ChangeRow } from '../agents/changeRows';
import type { Issue } from './issues';

export interface TaskChange {
  rel: string;
  before: string | null;
  after: string | null;
}

export interface ChangedNote extends TaskChange {
  // null when before or after is no longer in the history.
  rows: ChangeRow[] | null;
  added: number;
  removed: number;
}

/** The end of the day or minute a task was closed, in local time, or null. */
export function closedMs(closed: string | null): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/.exec(closed ?? '');
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const at =
    m[4] === undefined ? new Date(y, mo, d, 23, 59, 59, 999) : new Date(y, mo, d, Number(m[4]), Number(m[5]), 59, 999);
  return Number.isNaN(at.getTime()) ? null : at.getTime();
}

export function changedNotes(list: readonly TaskChange[]): ChangedNote[] {
  return list.map((c) => {
    if (c.before === null || c.after === null) return { ...c, rows: null, added: 0, removed: 0 };
    const rows = changeRows(c.before, c.after);
    return { ...c, rows, ...changeCounts(rows) };
  });
}

// null: nothing on record; [] the agent changed no note.
export async function loadTaskChanges(issue: Issue): Promise<ChangedNote[] | null> {
  const at = closedMs(issue.closed);
  if (!issue.doneBy || at === null) return null;
  try {
    const list = await commandClient.taskChanges(issue.doneBy, issue.rel, issue.title, at);
    if (!Array.isArray(list)) return null;
    return changedNotes(
      list
        .filter((c) => c && typeof c.rel === 'string')
        .map((c) => ({
          rel: c.rel as string,
          before: typeof c.before === 'string' ? c.before : null,
          after: typeof c.after === 'string' ? c.after : null,
        })),
    );
  } catch {
    return null;
  }
}
