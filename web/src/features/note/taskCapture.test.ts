// The task line "Create task" adds, and the project it goes to.
import { describe, expect, test } from 'vitest';
import { projectOf, type ProjectSummary } from '../../stores/projectsStore';
import { captureLine } from './taskCapture';

describe('the captured line', () => {
  test.each([
    ['call  the\nprinter ', 'work/Notes.md', 'call the printer [Notes](work/Notes.md)'],
    ['- [x] ship it', 'Inbox.md', 'ship it [Inbox](Inbox.md)'],
    ['* [/] half', 'Inbox.md', 'half [Inbox](Inbox.md)'],
    ['+ plain item', 'Inbox.md', 'plain item [Inbox](Inbox.md)'],
    ['12) numbered', 'Inbox.md', 'numbered [Inbox](Inbox.md)'],
    ['x', 'a b/[Draft] 1.md', 'x [ Draft  1](a%20b/%5BDraft%5D%201.md)'],
  ])('%j in %s', (selected, rel, line) => expect(captureLine(selected, rel)).toBe(line));

  test.each(['', '   ', '- [ ] ', '3. '])('%j gives nothing', (selected) =>
    expect(captureLine(selected, 'a.md')).toBeNull(),
  );
});

test('the deepest project holding the note wins; a look-alike folder does not count', () => {
  const p = (rel: string) => ({ rel, name: rel, todo: 0, doing: 0, done: 0, canceled: 0 }) as ProjectSummary;
  const projects = [p('work'), p('work/site'), p('workshop')];
  expect(projectOf(projects, 'work/site/Plan.md')?.rel).toBe('work/site');
  expect(projectOf(projects, 'work/Plan.md')?.rel).toBe('work');
  expect(projectOf(projects, 'workshop2/x.md')).toBeNull();
  expect(projectOf(projects, 'Inbox.md')).toBeNull();
});
