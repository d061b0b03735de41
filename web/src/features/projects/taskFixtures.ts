// Tasks for the tests, from a compact form.
import type { Issue } from './issues';

// A task from a compact form: "rel:line status depth title".
export function task(spec: string, extra: Partial<Issue> = {}): Issue {
  const m = /^(\S+):(\d+) (todo|doing|done|canceled)(?: (\d))?(?: (.*))?$/.exec(spec);
  if (!m) throw new Error(spec);
  const title = m[5] ?? `t${m[2]}`;
  return {
    rel: m[1],
    line: Number(m[2]),
    text: title,
    title,
    status: m[3] as Issue['status'],
    priority: null,
    due: null,
    tags: [],
    agent: null,
    doneBy: null,
    created: null,
    closed: null,
    notes: [],
    depth: Number(m[4] ?? 0),
    ...extra,
  };
}
