// @vitest-environment happy-dom
// The import dialog against a recording back end: the libraries it lists,
// one import at a time with the dialog held open meanwhile, the notice of
// a finished import, a failed one, and a folder picked by hand.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { mount } from '../../testing/mount';
import { ImportDialog } from './ImportDialog';
import { readReport, readSources } from './importModel';

interface Shown {
  kind: string;
  text: string;
  description?: string;
  action?: { label: string; onClick(): void };
}
const shown = vi.hoisted(() => [] as Shown[]);
vi.mock('../../components/toast', () => ({
  toastError: (e: { message?: string }) => shown.push({ kind: 'error', text: String(e?.message) }),
  notifySuccess: (text: string, o: Omit<Shown, 'kind' | 'text'>) => shown.push({ kind: 'success', text, ...o }),
}));

const SOURCES = [
  { kind: 'obsidian', name: 'Garden', path: '/home/u/Garden', notes: 12 },
  { kind: 'logseq', name: 'graph', path: '/home/u/graph', notes: 1 },
];
const REPORT = { folder: 'Garden', notes: 11, images: 2, files: 1, unresolved: 3 };

let calls: unknown[][];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;

beforeEach(() => {
  calls = [];
  shown.length = 0;
  answers = { import_sources: () => SOURCES, import_library: () => REPORT, load_tree: () => [] };
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      calls.push([command, args]);
      const answer = answers[command];
      return answer ? answer(args as Record<string, unknown>) : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  useUiStore.setState({ importOpen: true });
  useVaultStore.setState({ status: 'ready', root: '/v', view: null, libraryFolder: '' });
});
afterEach(() => {
  setTransport(null);
});

async function show() {
  await mount(<ImportDialog />);
}

const q = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const all = (id: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const click = (el: Element | null) =>
  act(async () => void el!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
const escape = () =>
  act(
    async () =>
      void document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
  );
const sent = (command: string) => calls.filter((c) => c[0] === command).map((c) => c[1]);

// An answer the test gives when it wants to.
function held<T>() {
  let give!: (v: T) => void;
  let refuse!: (e: unknown) => void;
  const promise = new Promise<T>((ok, no) => ((give = ok), (refuse = no)));
  return { promise, give, refuse };
}

describe('the list', () => {
  it('says it is looking until the back end answers, then one line per library', async () => {
    const list = held<unknown>();
    answers.import_sources = () => list.promise;
    await show();
    expect(q('import-looking')?.textContent).toBe('Looking for libraries on this computer…');
    await act(async () => list.give(SOURCES));
    expect(q('import-looking')).toBeNull();
    const rows = all('import-source');
    expect(rows.map((r) => r.textContent)).toEqual([
      'GardenObsidian · 12 notes/home/u/GardenImport',
      'graphLogseq · 1 notes/home/u/graphImport',
    ]);
    expect(rows[0].querySelector('[title]')?.getAttribute('title')).toBe('/home/u/Garden');
  });

  it.each([
    ['an empty list', () => []],
    ['a failed scan', () => Promise.reject({ kind: 'no_vault', message: 'no vault is open' })],
  ])('%s says none was found and keeps the folder button', async (_, answer) => {
    answers.import_sources = answer;
    await show();
    expect(q('import-none')?.textContent).toBe(
      'No Obsidian, Logseq or iA Writer library was found on this computer. Choose its folder below.',
    );
    expect(q('import-folder')?.getAttribute('aria-disabled')).toBe('false');
    expect(shown).toEqual([]);
  });
});

describe('an import', () => {
  it('runs once, holds the dialog open, then closes it, reloads the tree and announces the folder', async () => {
    const report = held<unknown>();
    answers.import_library = () => report.promise;
    await show();
    const [first, second] = all('import-run');
    await click(first);
    await click(first);
    await click(second);
    await click(q('import-folder'));
    expect(sent('import_library')).toEqual([{ path: '/home/u/Garden', kind: 'obsidian' }]);
    expect(all('import-run').map((b) => [b.textContent, b.getAttribute('aria-disabled')])).toEqual([
      ['Importing…', 'true'],
      ['Import', 'true'],
    ]);
    expect(q('import-folder')?.textContent).toBe('Choose a folder…');
    expect(sent('choose_import_folder')).toEqual([]);
    // Neither Escape nor the backdrop closes it now.
    await escape();
    await act(
      async () => void document.querySelector('.fixed')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })),
    );
    expect(useUiStore.getState().importOpen).toBe(true);

    await act(async () => report.give(REPORT));
    expect(useUiStore.getState().importOpen).toBe(false);
    expect(sent('record_usage')).toEqual([{ event: 'import' }]);
    expect(sent('load_tree')).toHaveLength(1);
    expect(shown.map(({ kind, text, description, action }) => [kind, text, description, action?.label])).toEqual([
      [
        'success',
        'Imported 11 notes into “Garden”',
        '3 links point to notes that were not imported and are left as written.',
        'Show',
      ],
    ]);
    shown[0].action!.onClick();
    expect(useVaultStore.getState().libraryFolder).toBe('Garden');
    expect(useVaultStore.getState().view).toEqual({ type: 'library' });
  });

  it('with every link resolved has no description', async () => {
    answers.import_library = () => ({ ...REPORT, unresolved: 0 });
    await show();
    await click(all('import-run')[1]);
    expect(sent('import_library')).toEqual([{ path: '/home/u/graph', kind: 'logseq' }]);
    expect(shown.map((s) => [s.text, s.description])).toEqual([['Imported 11 notes into “Garden”', undefined]]);
  });

  it('that fails shows the message and leaves the dialog open for another try', async () => {
    answers.import_library = () =>
      Promise.reject({ kind: 'invalid_input', message: 'invalid input: no Markdown notes in /home/u/Garden' });
    await show();
    await click(all('import-run')[0]);
    expect(shown).toEqual([{ kind: 'error', text: 'invalid input: no Markdown notes in /home/u/Garden' }]);
    expect(useUiStore.getState().importOpen).toBe(true);
    expect(all('import-run').map((b) => [b.textContent, b.getAttribute('aria-disabled')])).toEqual([
      ['Import', 'false'],
      ['Import', 'false'],
    ]);
    expect(sent('record_usage')).toEqual([]);
    await escape();
    expect(useUiStore.getState().importOpen).toBe(false);
  });
});

describe('a folder picked by hand', () => {
  it('is imported as Markdown, its button saying so meanwhile', async () => {
    const report = held<unknown>();
    answers.choose_import_folder = () => '/home/u/Typora';
    answers.import_library = () => report.promise;
    await show();
    await click(q('import-folder'));
    expect(sent('import_library')).toEqual([{ path: '/home/u/Typora', kind: 'markdown' }]);
    expect(q('import-folder')?.textContent).toBe('Importing…');
    expect(all('import-run').map((b) => b.textContent)).toEqual(['Import', 'Import']);
    await act(async () => report.give(REPORT));
    expect(useUiStore.getState().importOpen).toBe(false);
  });

  it.each([
    ['cancelled', () => null],
    ['a chooser that fails', () => Promise.reject(new Error('no dialog'))],
  ])('%s imports nothing and says nothing', async (_, answer) => {
    answers.choose_import_folder = answer;
    await show();
    await click(q('import-folder'));
    expect(sent('import_library')).toEqual([]);
    expect(shown).toEqual([]);
    expect(useUiStore.getState().importOpen).toBe(true);
  });
});

describe('records from the back end', () => {
  it('keeps only sources it can show', () => {
    expect(
      readSources([
        SOURCES[0],
        { kind: 'evernote', name: 'x', path: '/x', notes: 1 },
        { kind: 'markdown', path: '', notes: 1 },
        { kind: 'iaWriter', name: 'iA Writer', path: '/ia', notes: -2 },
        null,
      ]),
    ).toEqual([SOURCES[0], { kind: 'iaWriter', name: 'iA Writer', path: '/ia', notes: 0 }]);
    expect(readSources({ length: 1 })).toEqual([]);
  });

  it('reads a report with missing counts as 0', () => {
    expect(readReport({ folder: 'A', notes: 2 })).toEqual({
      folder: 'A',
      notes: 2,
      images: 0,
      files: 0,
      unresolved: 0,
    });
  });
});
