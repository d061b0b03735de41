// The note's exports: what each one sends, in which order, and what a
// cancelled save dialog or a failure gives.
import { describe, expect, test } from 'vitest';
import type { NoteRef } from '../../ipc/types';
import { isExportAction, runExport, type ExportAction, type ExportDeps } from './noteExports';

function deps(answer: string | null = '/out/Plan.md', fail?: Error) {
  const calls: unknown[][] = [];
  const d: ExportDeps = {
    client: {
      exportNote: async (rel, content) => (
        calls.push(['exportNote', rel, content]),
        fail ? Promise.reject(fail) : answer
      ),
      exportExternalNote: async (path, content) => (calls.push(['exportExternalNote', path, content]), answer),
      startPrintExport: async (req) => (calls.push(['startPrintExport', req]), fail ? Promise.reject(fail) : null),
    },
    countUsage: (name) => void calls.push(['usage', name]),
    exported: (path) => void calls.push(['exported', path]),
  };
  return { d, calls };
}

const vault: NoteRef = { kind: 'vault', rel: 'trips/Plan.md' };
const outside: NoteRef = { kind: 'external', path: '/home/u/docs/Coast Trip.MARKDOWN' };
const text = '---\ntags: [a]\n---\n# Plan\n\nBody.\n';

describe('an export through the print view', () => {
  test.each<[ExportAction, NoteRef, string, string, string, string]>([
    ['print-pdf', vault, 'export_pdf', 'pdf', '/v', 'Plan'],
    ['export-html', vault, 'export_html', 'html', '/v', 'Plan'],
    ['copy-rich', vault, 'export_copy', 'clipboard', '/v', 'Plan'],
    ['print-pdf', outside, 'export_pdf', 'pdf', '/home/u/docs', 'Coast Trip'],
    ['export-html', { kind: 'external', path: 'Loose.md' }, 'export_html', 'html', '', 'Loose'],
  ])('%s of %j: usage first, then the body alone', async (action, note, usage, kind, vaultRoot, defaultName) => {
    const { d, calls } = deps();
    await runExport(action, note, text, '/v', d);
    expect(calls).toEqual([
      ['usage', usage],
      ['startPrintExport', { markdown: '# Plan\n\nBody.\n', vaultRoot, defaultName, kind }],
    ]);
  });

  test('a failure to start is the caller’s to show; the usage was counted', async () => {
    const { d, calls } = deps(null, new Error('io error: no space'));
    await expect(runExport('print-pdf', vault, text, '/v', d)).rejects.toThrow('io error: no space');
    expect(calls[0]).toEqual(['usage', 'export_pdf']);
  });
});

describe('a Markdown export', () => {
  test.each<[NoteRef, string | null, unknown[][]]>([
    [
      vault,
      '/out/Plan.md',
      [
        ['exportNote', 'trips/Plan.md', text],
        ['exported', '/out/Plan.md'],
      ],
    ],
    [
      outside,
      '/out/Coast Trip.md',
      [
        ['exportExternalNote', outside.kind === 'external' ? outside.path : '', text],
        ['exported', '/out/Coast Trip.md'],
      ],
    ],
    [vault, null, [['exportNote', 'trips/Plan.md', text]]],
  ])('of %j answered %j: the whole text, announced only when written', async (note, answer, out) => {
    const { d, calls } = deps(answer);
    await runExport('export', note, text, '/v', d);
    expect(calls).toEqual(out);
  });
});

test.each([
  ['export', true],
  ['print-pdf', true],
  ['export-html', true],
  ['copy-rich', true],
  ['copy', false],
  ['delete', false],
  ['toString', false],
  [undefined, false],
])('%s is an export: %s', (action, yes) => expect(isExportAction(action)).toBe(yes));
