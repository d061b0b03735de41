// @vitest-environment happy-dom
// Every getting-started note (as the back end seeds them, both languages)
// and the notes of a generated vault load and save unchanged; an edit of
// one paragraph changes that paragraph's lines only. Needs the release
// build's dev host and vault generator (scripts/test.sh builds them first).
import { spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { loadNoteText, noteText } from './noteText';
import { changedLines, testEditor } from '../testing';

const build = resolve(__dirname, '../../../../../', process.env.VASKEL_BUILD ?? 'build');
const devhost = process.env.VASKEL_DEVHOST ?? join(build, 'vaskel-devhost');
const genvault = join(build, 'bench', 'vaskel-genvault');
const scratch = mkdtempSync(join(process.env.VASKEL_TEST_TMP ?? tmpdir(), 'vaskel-editor-corpus-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

function need(bin: string) {
  if (!existsSync(bin)) throw new Error(`${bin} is missing: build the release tree first (cmake --build build)`);
}

function notesUnder(dir: string): Map<string, string> {
  const out = new Map<string, string>();
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (name.endsWith('.md')) out.set(relative(dir, p).split('\\').join('/'), readFileSync(p, 'utf8'));
    }
  };
  walk(dir);
  return out;
}

// Opening a new vault through the dev host seeds the getting-started notes.
function seeded(language: 'en' | 'zh-CN'): Map<string, string> {
  need(devhost);
  const home = join(scratch, `home-${language}`);
  const vault = join(scratch, `vault-${language}`);
  const config = join(home, 'Library', 'Application Support', 'app.vaskel');
  mkdirSync(config, { recursive: true });
  mkdirSync(vault);
  writeFileSync(join(config, 'config.json'), JSON.stringify({ language }));
  const run = spawnSync(devhost, ['run', '--vault', vault], {
    input: '{"command":"load_tree","args":{}}\n',
    env: { ...process.env, HOME: home, DO_NOT_TRACK: '1' },
    timeout: 30_000,
  });
  if (run.status !== 0) throw new Error(`dev host failed: ${run.stderr}`);
  return notesUnder(join(vault, 'notes'));
}

function generated(count: number): Map<string, string> {
  need(genvault);
  const out = join(scratch, 'generated');
  const run = spawnSync(genvault, ['--out', out, '--notes', String(count), '--seed', '7'], { timeout: 60_000 });
  if (run.status !== 0) throw new Error(`vaskel-genvault failed: ${run.stderr}`);
  return notesUnder(join(out, 'notes'));
}

/** Counts of the notes tried, the ones saved unchanged after opening, and the ones edited and of those the clean ones. */
function checkNotes(notes: Map<string, string>, label: string) {
  const rels = [...notes.keys()];
  const counts = { tried: 0, identical: 0, edited: 0, clean: 0 };
  const faults: string[] = [];
  // One editor for all the notes, as a pane opens one note after another
  // (an editor per note holds thousands of documents at once).
  const editor = testEditor('', { notes: () => rels });
  for (const [rel, text] of notes) {
    counts.tried++;
    loadNoteText(editor, text);
    if (noteText(editor) === text) counts.identical++;
    else faults.push(`${rel}: changed by opening`);
    // Append a word to the middle paragraph: only its own lines may change.
    const paragraphs: { pos: number; size: number; text: string }[] = [];
    editor.state.doc.forEach((node, pos) => {
      if (node.type.name === 'paragraph' && node.textContent.trim())
        paragraphs.push({ pos, size: node.nodeSize, text: node.textContent });
    });
    if (paragraphs.length) {
      const p = paragraphs[paragraphs.length >> 1];
      editor
        .chain()
        .setTextSelection(p.pos + p.size - 1)
        .insertContent(' zz')
        .run();
      const saved = noteText(editor);
      const { removed, added } = changedLines(text, saved);
      counts.edited++;
      // The word lands on the last line of the paragraph; the other lines stay.
      const clean =
        removed.length > 0 &&
        added.length === removed.length &&
        added.slice(0, -1).every((line, i) => line === removed[i]) &&
        added[added.length - 1].includes(' zz');
      if (clean) counts.clean++;
      else faults.push(`${rel}: ${JSON.stringify({ removed, added })}`);
    }
  }
  editor.destroy();
  console.log(
    `${label}: ${counts.tried} notes tried, ${counts.identical} identical after open, ${counts.clean} of ${counts.edited} edited clean after one edit`,
  );
  expect(faults).toEqual([]);
  return counts;
}

describe('real notes round-trip', () => {
  // A dev host is started for each: seconds on a busy machine.
  test.each(['en', 'zh-CN'] as const)(
    'the getting-started notes (%s)',
    (language) => {
      const notes = seeded(language);
      expect(notes.size).toBeGreaterThanOrEqual(9);
      expect(checkNotes(notes, `getting-started notes (${language})`).edited).toBeGreaterThan(5);
    },
    30_000,
  );

  // A small vault here; `npm run bench:corpus` runs thousands of notes.
  const count = Number(process.env.VASKEL_CORPUS_NOTES ?? 12);
  test(
    `notes of a generated vault (${count})`,
    () => {
      const notes = generated(count);
      expect(notes.size).toBeGreaterThanOrEqual(count * 0.8);
      expect(checkNotes(notes, 'generated vault').edited).toBeGreaterThan(count * 0.4);
    },
    60_000 + count * 500,
  );
});
