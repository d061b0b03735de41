// The settings' small models: backup sizes and hints, backup answers read
// defensively, the PDF record repaired, the upload notice's address, the
// shortcut caps outside macOS.
import { describe, expect, it } from 'vitest';
import { lookup } from '../../texts';
import { asBackupInfo, backupSize, backupStatus, otherSuggestions } from './backup';
import { asPdfSettings } from './ExportSection';
import { shortUrl } from './imageUpload';
import { releaseNotesUrl } from '../../models/settings/links';
import { capText } from './ShortcutsSection';
import { folderName } from './VaultSection';

const t = (key: string, values?: Record<string, string | number>) => lookup('en', key, values, true);

describe('backups', () => {
  it.each([
    [0, '1 KB'],
    [1_000, '1 KB'],
    [1_536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_400_000, '5.1 MB'],
  ])('%d bytes read %s', (bytes, text) => expect(backupSize(bytes)).toBe(text));

  it('says what the last backup did', () => {
    const at = new Date(2026, 2, 4, 9, 5).getTime();
    expect(backupStatus(null, 'en', t)).toEqual({ text: 'No backup yet — one will run automatically.', failed: false });
    expect(backupStatus({ atMs: at, ok: false, detail: 'disk full', size: 0 }, 'en', t)).toEqual({
      text: 'Last backup failed: disk full',
      failed: true,
    });
    const ok = backupStatus({ atMs: at, ok: true, detail: 'x.zip', size: 2_000_000 }, 'en', t);
    expect(ok.text).toMatch(/^Last backup Mar 4, 2026, 9:05\s?AM · 1\.9 MB$/);
    expect(backupStatus({ atMs: at, ok: true, detail: 'x.zip', size: 1000 }, 'zh-CN', t).text).toMatch(
      /^Last backup 2026年3月4日 09:05 · 1 KB$/,
    );
  });

  it('reads an answer defensively and offers only the other folders', () => {
    expect(asBackupInfo(null)).toBeNull();
    const info = asBackupInfo({
      folder: '/b/Dropbox/Vaskel Backups',
      suggestions: [
        { label: 'Dropbox', path: '/b/Dropbox/Vaskel Backups' },
        { label: 'iCloud Drive', path: '/b/iCloud' },
        { label: 3 },
      ],
      last: null,
    })!;
    expect(info.suggestions).toHaveLength(2);
    expect(otherSuggestions(info)).toEqual([{ label: 'iCloud Drive', path: '/b/iCloud' }]);
    expect(asBackupInfo({ folder: null, suggestions: 'x', last: 'y' })).toEqual({
      folder: null,
      suggestions: [],
      last: null,
    });
  });
});

describe('small texts', () => {
  it('repairs the PDF record field by field', () => {
    expect(asPdfSettings(null)).toEqual({ paper: 'system', margins: 'normal' });
    expect(asPdfSettings({ paper: 'a5', margins: 'huge' })).toEqual({ paper: 'a5', margins: 'normal' });
  });

  it('cuts a long address to 60 characters', () => {
    expect(shortUrl('https://i.example/a.png')).toBe('https://i.example/a.png');
    const long = `https://i.example/${'x'.repeat(60)}`;
    expect(shortUrl(long)).toBe(`${long.slice(0, 60)}…`);
    expect(shortUrl(long.slice(0, 60))).toBe(long.slice(0, 60));
  });

  it('names folders and pages', () => {
    expect(folderName('/Users/ann/Notes/')).toBe('Notes');
    expect(folderName('C:\\Users\\ann\\My Vault')).toBe('My Vault');
    expect(releaseNotesUrl('en')).not.toBe(releaseNotesUrl('zh-CN'));
  });

  it('writes the modifier caps as words outside macOS', () => {
    expect(['⌘', '⇧', '⌥', 'K', '= / −'].map((c) => capText(c, false))).toEqual(['Ctrl', 'Shift', 'Alt', 'K', '= / −']);
    expect(['⌘', '⇧', '⌥'].map((c) => capText(c, true))).toEqual(['⌘', '⇧', '⌥']);
  });
});
