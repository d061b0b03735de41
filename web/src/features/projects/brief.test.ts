import { describe, expect, it } from 'vitest';
import { briefText, type Backlink } from './brief';
import { task } from './taskFixtures';

const CLOSING =
  'With the Vaskel MCP tools: read the notes above with read_note, call claim_issue (path, line, text from list_issues) before you start, add_decision for what you decide, and set_issue_status to done when finished.';

describe('the brief for an agent', () => {
  it('of a bare task: no facts line, no page, no linking notes', () => {
    expect(briefText(task('Garden/Tasks.md:4 todo 0 Water the roses'), 'Garden', null, [])).toBe(
      [
        'Work on this issue from the Vaskel project "Garden":',
        '',
        '> Water the roses',
        '',
        '- Status: todo',
        '- Where it is written: Garden/Tasks.md, line 5',
        '',
        CLOSING,
      ].join('\n'),
    );
  });

  it('of a task with facts, a page, decisions and linking notes', () => {
    const issue = task('Garden/Tasks.md:2 doing 0 Fix [the fence](Garden/Fence.md)', {
      priority: 'high',
      due: '2026-04-01',
      tags: ['outside', 'wood'],
      notes: ['use oak', 'not before May'],
    });
    const links: Backlink[] = [
      { rel: 'Garden/Tasks.md', title: 'Tasks', snippets: ['its own note'] },
      { rel: 'Log.md', title: 'Log', snippets: ['  saw the\n fence   lean ', 'second', 'third is left out'] },
      ...['b', 'c', 'd', 'e', 'f', 'g'].map((n) => ({ rel: `${n}.md`, title: n, snippets: [] })),
    ];
    const text = briefText(issue, 'Garden', 'Garden/Fence.md', links).split('\n');
    expect(text.slice(4, 7)).toEqual([
      '- Status: in progress',
      '- priority: high · due: 2026-04-01 · tags: #outside #wood',
      '- Where it is written: Garden/Tasks.md, line 3',
    ]);
    expect(text[7]).toBe('- Its page: Garden/Fence.md (read it first)');
    expect(text.slice(8, 12)).toEqual([
      '',
      'Decisions and notes already recorded under it:',
      '- use oak',
      '- not before May',
    ]);
    expect(text.slice(12, 23)).toEqual([
      '',
      'Other notes that link to its page:',
      '- Log (Log.md)',
      '  > saw the fence lean',
      '  > second',
      '- b (b.md)',
      '- c (c.md)',
      '- d (d.md)',
      '- e (e.md)',
      '- …and 2 more',
      '',
    ]);
  });

  it('cuts a long snippet at 200 characters', () => {
    const long = 'é'.repeat(205);
    const text = briefText(task('a.md:0 todo 0 x [p](p.md)'), '', 'p.md', [
      { rel: 'o.md', title: 'o', snippets: [long] },
    ]);
    expect(text).toContain(`  > ${'é'.repeat(200)}…\n`);
    expect(text.startsWith('Work on this issue from the Vaskel project "":')).toBe(true);
  });
});
