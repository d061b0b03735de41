// The release notes compiled in: every version once, newest first, on the
// days they came out, with Chinese texts of the same shape from 0.5.0 on.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { RELEASES } from './releases';
import { APP_VERSION, compareVersions } from './version';

const DAYS =
  '0.17.0 2026-12-02; 0.16.0 2026-12-02; 0.15.0 2026-12-01; 0.14.0 2026-11-30; 0.13.1 2026-11-17; 0.13.0 2026-11-17; 0.12.2 2026-10-27; 0.12.1 2026-10-27; 0.12.0 2026-10-26; 0.11.0 2026-10-24; 0.10.2 2026-10-24; 0.10.1 2026-10-24; 0.10.0 2026-10-23; 0.9.0 2026-10-18; 0.8.1 2026-10-18; 0.8.0 2026-10-18; 0.7.0 2026-09-28; 0.6.0 2026-09-28; 0.5.1 2026-09-21; 0.5.0 2026-09-21; 0.4.0 2026-08-29; 0.3.0 2026-08-29; 0.2.0 2026-08-28; 0.1.12 2026-08-01; 0.1.11 2026-07-26; 0.1.10 2026-07-16; 0.1.9 2026-07-15; 0.1.8 2026-07-15; 0.1.7 2026-07-15; 0.1.6 2026-07-14; 0.1.5 2026-07-14; 0.1.4 2026-07-12; 0.1.3 2026-07-09; 0.1.2 2026-07-09; 0.1.1 2026-07-09; 0.1.0 2026-07-09';

describe('release records', () => {
  it('are the 36 versions with their days, newest first', () => {
    expect(RELEASES.map((r) => `${r.version} ${r.dateTime}`).join('; ')).toBe(DAYS);
    for (let i = 1; i < RELEASES.length; i++)
      expect(compareVersions(RELEASES[i - 1].version, RELEASES[i].version)).toBe(1);
    expect(RELEASES[0].version).toBe(APP_VERSION);
  });

  it("start at the program's own version, the one the build is made with", () => {
    const cmake = readFileSync(new URL('../../../../CMakeLists.txt', import.meta.url), 'utf8');
    expect(cmake.match(/project\(vaskel VERSION (\S+)/)?.[1]).toBe(APP_VERSION);
  });

  it('have Chinese texts of the same length from 0.5.0 on, and only there', () => {
    for (const r of RELEASES) {
      expect(r.summary.trim()).not.toBe('');
      expect(r.changes.length).toBeGreaterThan(0);
      if (compareVersions(r.version, '0.5.0') >= 0) {
        expect(r.zh, r.version).toBeDefined();
        expect(r.zh!.changes.length, r.version).toBe(r.changes.length);
        expect(r.zh!.summary).toMatch(/[\u4e00-\u9fff]/);
      } else {
        expect(r.zh, r.version).toBeUndefined();
      }
    }
  });

  it('start with the summary of 0.17.0 and its thirteen changes', () => {
    expect(RELEASES[0].summary).toBe(
      'See what your agents are doing: what they are working on, which notes they are in, what they changed — and their writes no longer vanish under your typing. Every task in one Tasks tab.',
    );
    expect(RELEASES[0].changes).toHaveLength(13);
  });

  it('close every code span they open, in both languages', () => {
    for (const r of RELEASES)
      for (const line of [...r.changes, ...(r.zh?.changes ?? [])])
        expect((line.match(/`/g) ?? []).length % 2, line).toBe(0);
  });
});
