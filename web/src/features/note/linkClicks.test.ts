// Link clicks: only web and mail addresses leave for the system; note
// links open, create or reveal; nothing escapes the notes folder.
import { describe, expect, test } from 'vitest';
import type { NoteRef } from '../../ipc/types';
import { followLink, insideVault, type LinkDeps } from './linkClicks';

function fake(notes: string[] = ['Plan.md', 'work/Meeting Notes.md']) {
  const calls: string[] = [];
  const deps: LinkDeps = {
    openUrl: async (url) => calls.push(`url ${url}`),
    openExternalLink: async (path, href) => (
      calls.push(`external ${path} ${href}`),
      { path: '/o/b.md', name: 'b' } as never
    ),
    openExternal: (n) => calls.push(`open external ${n.path}`),
    notes: () => notes,
    openDaily: async (d) => calls.push(`daily ${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`),
    create: async (rel) => (calls.push(`create ${rel}`), rel),
    show: (rel, aside) => calls.push(`show ${rel}${aside ? ' aside' : ''}`),
    reveal: (rel, heading) => calls.push(`reveal ${rel} ${heading ?? '(top)'}`),
    error: (e) => calls.push(`error ${String(e)}`),
  };
  return { calls, deps };
}

const vault: NoteRef = { kind: 'vault', rel: 'Here.md' };

describe('followLink', () => {
  test.each([
    ['https://example.com/a', false, ['url https://example.com/a']],
    ['MAILTO:a@b.c', false, ['url MAILTO:a@b.c']],
    ['javascript:alert(1)', false, []],
    ['file:///etc/passwd', false, []],
    ['//host/x', false, []],
    ['#top', false, []],
    ['../outside.md', false, []],
    ['a/../../x', false, []],
    ['plan.md', false, ['show Plan.md', 'reveal Plan.md (top)']],
    [
      'work/Meeting%20Notes.md#Agenda%201',
      true,
      ['show work/Meeting Notes.md aside', 'reveal work/Meeting Notes.md Agenda 1'],
    ],
    ['Ideas.md', false, ['create Ideas.md', 'show Ideas.md', 'reveal Ideas.md (top)']],
    ['journal/2026-02-28.md', false, ['daily 2026-2-28']],
    [
      'journal/2026-02-30.md',
      false,
      ['create journal/2026-02-30.md', 'show journal/2026-02-30.md', 'reveal journal/2026-02-30.md (top)'],
    ],
  ])('%s', async (href, aside, expected) => {
    const { calls, deps } = fake();
    await followLink(href, vault, aside, deps);
    expect(calls).toEqual(expected);
  });

  test('a note outside the vault asks the back end', async () => {
    const { calls, deps } = fake();
    await followLink('b.md', { kind: 'external', path: '/o/a.md' }, false, deps);
    expect(calls).toEqual(['external /o/a.md b.md', 'open external /o/b.md']);
  });

  test('a note that could not be created is not shown', async () => {
    const { calls, deps } = fake();
    deps.create = async () => null;
    await followLink('New.md', vault, false, deps);
    expect(calls).toEqual([]);
  });
});

test.each([
  ['a/./b.md', 'a/b.md'],
  ['/a//b.md', 'a/b.md'],
  ['a/../b.md', null],
  ['a\\..\\b.md', null],
])('insideVault(%s)', (rel, out) => expect(insideVault(rel)).toBe(out));
