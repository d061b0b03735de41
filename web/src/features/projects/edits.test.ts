// @vitest-environment happy-dom
// Edits from the tasks view against a back end that holds one note's task
// lines and refuses, as the real one does, a line that changed.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { useProjectsStore } from '../../stores/projectsStore';
import { onRequest } from '../../stores/tabStore';
import { moveIssue, setPriority, setStatus } from './edits';
import type { Issue } from './issues';
import { useTasksStore } from './tasksStore';

interface Line {
  text: string;
  status: string;
}
let lines: Line[];
let calls: string[];
let events: number;
let unsubscribe = () => {};

const listed = (): Record<string, unknown>[] =>
  lines.map((l, line) => ({
    rel: 'Tasks.md',
    line,
    text: l.text,
    title: l.text.replace(/ !\w+/g, ''),
    status: l.status,
    depth: 0,
  }));

const refuse = () => Promise.reject({ kind: 'invalid_input', message: 'invalid input: task no longer exists' });

beforeEach(() => {
  lines = [
    { text: 'one', status: 'todo' },
    { text: 'two', status: 'todo' },
  ];
  calls = [];
  events = 0;
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, raw) => {
      const a = raw as Record<string, never>;
      calls.push(command);
      if (command === 'project_issues') return listed();
      if (command === 'list_projects') return [];
      const at = lines[a.line as number];
      if (command === 'set_issue_status' || command === 'set_issue_priority') {
        if (!at || at.text !== a.text) return refuse();
        if (command === 'set_issue_status') at.status = a.status;
        else at.text = `${at.text.replace(/ !\w+/g, '')}${a.priority ? ` !${a.priority}` : ''}`;
        return null;
      }
      if (command === 'move_issue') {
        const target = lines[a.targetLine as number];
        if (!at || at.text !== a.text || !target || target.text !== a.targetText) return refuse();
        lines.splice(a.line, 1);
        lines.splice(lines.indexOf(target) + (a.after ? 1 : 0), 0, at);
        return null;
      }
      return null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  unsubscribe = onRequest(
    (s) => s.notesChangedReq,
    () => events++,
  );
  useProjectsStore.setState({ root: '/v', selected: 'P', projects: [] });
  useTasksStore.setState({ issues: null, scope: null, failed: false });
});
afterEach(() => {
  setTransport(null);
  unsubscribe();
});

const shown = () => useTasksStore.getState().issues!.map((i) => `${i.text}:${i.status}`);
const issue = (n: number): Issue => useTasksStore.getState().issues![n];

describe('edits of task lines', () => {
  it('show a status at once and keep it once written', async () => {
    await useTasksStore.getState().load();
    const done = setStatus(issue(0), 'doing');
    await Promise.resolve();
    expect(shown()[0]).toBe('one:doing');
    await done;
    expect(lines[0].status).toBe('doing');
    expect(shown()).toEqual(['one:doing', 'two:todo']);
    expect(events).toBe(1);
  });

  it('put back a status the back end refused, reload and write nothing', async () => {
    await useTasksStore.getState().load();
    const seen = issue(1);
    lines[1].text = 'two, changed on disk';
    const before = calls.length;
    const done = setStatus(seen, 'done');
    await Promise.resolve();
    expect(shown()[1]).toBe('two:done');
    await done;
    expect(lines[1]).toEqual({ text: 'two, changed on disk', status: 'todo' });
    expect(shown()).toEqual(['one:todo', 'two, changed on disk:todo']);
    expect(calls.slice(before)).toEqual(['set_issue_status', 'project_issues']);
    expect(events).toBe(0);
  });

  it('let a second key press act on the line the first one wrote', async () => {
    await useTasksStore.getState().load();
    const first = issue(0);
    const a = setPriority(first, 'high');
    const b = setPriority(first, 'low');
    await Promise.all([a, b]);
    expect(lines[0].text).toBe('one !low');
    expect(shown()[0]).toBe('one !low:todo');
  });

  it('reorder at once and reload after the move', async () => {
    await useTasksStore.getState().load();
    await moveIssue(issue(1), issue(0), false);
    expect(lines.map((l) => l.text)).toEqual(['two', 'one']);
    expect(shown()).toEqual(['two:todo', 'one:todo']);
  });
});
