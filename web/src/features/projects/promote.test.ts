import { describe, expect, it } from 'vitest';
import { plainText, promotedLine, promotedPage } from './promote';
import { task } from './taskFixtures';

describe('a page of its own', () => {
  it('takes a short title as it is', () => {
    expect(promotedPage(task('a.md:1 todo 0 Water the **roses**'), 'Source')).toEqual({
      title: 'Water the roses',
      body: null,
      label: 'Water the roses',
    });
  });

  it('cuts a 61-character title at 60 and keeps the whole text in the body', () => {
    const text = `${'a'.repeat(59)} b`;
    expect(text).toHaveLength(61);
    const page = promotedPage(task(`a.md:1 todo 0 ${text}`), 'Source');
    expect(page.title).toBe(`${'a'.repeat(59)}…`);
    expect(page.body).toBe(text);
  });

  it('makes a trailing link the source and moves the decisions to the page', () => {
    const issue = task('a.md:1 todo 0 Call [[Bob]] about [the [old] offer](https://x.test/o?a=1)', {
      notes: ['asked twice', 'wait'],
    });
    expect(promotedPage(issue, '来源')).toEqual({
      title: 'Call Bob about',
      body: '来源: [the old offer](https://x.test/o?a=1)\n\n- asked twice\n- wait',
      label: 'Call Bob about',
    });
  });

  it('reads brackets as spaces', () => expect(plainText('a [b] c')).toBe('a b c'));
});

it('writes the line as a link to the page followed by the tokens in order', () => {
  const issue = task('a.md:1 done 0 x', {
    tags: ['one', 'two'],
    priority: 'high',
    due: '2026-05-01',
    agent: 'Claude',
    doneBy: 'Codex',
    created: '2026-04-01',
    closed: '2026-04-02T10:00',
  });
  expect(promotedLine(issue, 'Water the roses', 'Garden/issues/Water the [roses].md')).toBe(
    '[Water the roses](Garden/issues/Water%20the%20%5Broses%5D.md) #one #two !high @2026-05-01 +Claude ✓by:Codex ◷2026-04-01 ✓2026-04-02T10:00',
  );
  expect(promotedLine(task('a.md:1 canceled 0 x', { closed: '2026-04-02' }), 'x', 'p.md')).toBe(
    '[x](p.md) ✗2026-04-02',
  );
  expect(promotedLine(task('a.md:1 todo 0 x', { closed: '2026-04-02' }), 'x', 'p.md')).toBe('[x](p.md)');
});
