import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoteRef, SaveOutcome } from '../../ipc/types';
import { NoteController, SAVE_DELAY, type NoteDeps } from './noteController';
import type { ChangeRecord } from '../editor/extensions/changeMarks';
import type { NoteEditor } from './noteEditor';
import { keepUnsaved, retryUnsaved, setUnsavedRunner, takeUnsaved } from '../../models/note/unsaved';

const A: NoteRef = { kind: 'vault', rel: 'A.md' };
const B: NoteRef = { kind: 'vault', rel: 'B.md' };

// Holds calls back while closed; `close` returns what opens it again.
function gate() {
  let held: Promise<void> | null = null;
  return {
    passed: async () => {
      if (held) await held;
    },
    close() {
      let open!: () => void;
      held = new Promise((r) => (open = r));
      return () => {
        held = null;
        open();
      };
    },
  };
}

// A disk of notes and a scripted back end: each save is recorded, and the
// answer can be held back or made to fail.
function harness(files: Record<string, string>) {
  const disk = { ...files };
  const saves: { rel: string; content: string; base: string | null }[] = [];
  const events: string[] = [];
  let failing: Error | null = null;
  const saveGate = gate();
  const readGate = gate();
  let outcome: ((rel: string, content: string) => SaveOutcome) | null = null;
  const vault = { root: '/vaults/one' };
  // Notes the back end reads but never saves.
  const readOnly = new Set<string>();
  const deps: NoteDeps = {
    read: async (note) => {
      await readGate.passed();
      const rel = note.kind === 'vault' ? note.rel : note.path;
      if (!(rel in disk)) throw { kind: 'not_found', message: `not found: ${rel}` };
      return disk[rel];
    },
    save: async (rel, content, base) => {
      saves.push({ rel, content, base });
      await saveGate.passed();
      if (failing) throw failing;
      const o = outcome?.(rel, content) ?? { kind: 'saved' };
      disk[rel] = o.kind === 'merged' ? o.text : content;
      return o;
    },
    writable: async (rel) => !readOnly.has(rel),
    writeExternal: async () => null,
    recentAgentWrite: async () => null,
    touchNote: () => {},
    guard: () => ({ ready: Promise.resolve(), settle: () => {}, release: () => {} }),
    merged: (n, by) => events.push(`merged ${tabKeyOf(n)} ${by}`),
    kept: (n) => events.push(`kept ${tabKeyOf(n)}`),
    saveFailed: (n) => events.push(`failed ${tabKeyOf(n)}`),
    saveRecovered: (n) => events.push(`ok ${tabKeyOf(n)}`),
    now: () => 0,
    vaultRoot: () => vault.root,
  };
  return {
    disk,
    vault,
    readOnly,
    holdReads() {
      const release = readGate.close();
      return async () => {
        release();
        await settle(0);
      };
    },
    saves,
    events,
    deps,
    fail: (e: Error | null) => (failing = e),
    holdSaves: () => saveGate.close(),
    answer: (f: typeof outcome) => (outcome = f),
  };
}

const tabKeyOf = (n: NoteRef) => (n.kind === 'vault' ? n.rel : n.path);

// The editor: a text the test types into.
function fakeEditor(c: NoteController) {
  let text = c.state.value;
  const changes: (ChangeRecord | undefined)[] = [];
  const editor: NoteEditor & { type(s: string): void; text(): string; changes: typeof changes } = {
    changes,
    getText: () => text,
    swap: (t, change) => {
      text = t;
      changes.push(change);
    },
    focus: () => {},
    type(s) {
      text += s;
      c.edited();
    },
    text: () => text,
  };
  c.attach(editor);
  return editor;
}

async function opened(h: ReturnType<typeof harness>, note: NoteRef = A) {
  const c = new NoteController(h.deps, () => {});
  await c.open(note);
  return { c, editor: fakeEditor(c) };
}

const settle = async (ms = 0) => {
  await vi.advanceTimersByTimeAsync(ms);
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  for (const root of ['/vaults/one', '/vaults/two']) {
    takeUnsaved(A, root);
    takeUnsaved(B, root);
  }
});

describe('saving', () => {
  it('shows the pane an edit as unsaved once, after the edit, and as saved after the save', async () => {
    const h = harness({ 'A.md': 'one\n' });
    const shown: boolean[] = [];
    const c = new NoteController(h.deps, (v) => shown.push(v.dirty));
    await c.open(A);
    const editor = fakeEditor(c);
    shown.length = 0;
    editor.type('a');
    editor.type('b');
    expect(c.state.dirty).toBe(true);
    await settle(50);
    expect(shown).toEqual([true]);
    await settle(SAVE_DELAY);
    expect(shown.at(-1)).toBe(false);
    expect(h.saves).toHaveLength(1);
  });

  it('saves once, 500 ms after the last of two edits 400 ms apart, against the loaded text', async () => {
    const h = harness({ 'A.md': 'one\n' });
    const { editor } = await opened(h);
    editor.type('a');
    await settle(400);
    editor.type('b');
    await settle(SAVE_DELAY - 1);
    expect(h.saves).toHaveLength(0);
    await settle(1);
    expect(h.saves).toEqual([{ rel: 'A.md', content: 'one\nab', base: 'one\n' }]);
  });

  it('sends each save against the text the one before left', async () => {
    const h = harness({ 'A.md': 'x' });
    const { c, editor } = await opened(h);
    const release = h.holdSaves();
    editor.type('1');
    await settle(SAVE_DELAY);
    editor.type('2');
    void c.flushCurrent();
    release();
    await settle(0);
    expect(h.saves.map((s) => [s.content, s.base])).toEqual([
      ['x1', 'x'],
      ['x12', 'x1'],
    ]);
  });

  it('puts a merged text into the editor when nothing new was typed', async () => {
    const h = harness({ 'A.md': 'a\nb\n' });
    h.answer((_r, content) => ({ kind: 'merged', text: `${content}theirs\n`, by: 'agent' }));
    const { c, editor } = await opened(h);
    editor.type('c\n');
    await settle(SAVE_DELAY);
    expect(editor.text()).toBe('a\nb\nc\ntheirs\n');
    expect(h.events).toContain('merged A.md agent');
    h.answer(null);
    editor.type('d');
    await c.flushCurrent();
    expect(h.saves[1].base).toBe('a\nb\nc\ntheirs\n');
  });

  it('leaves a merged text on disk for the next save when the user typed meanwhile', async () => {
    const h = harness({ 'A.md': 'a\n' });
    h.answer((_r, content) => ({ kind: 'merged', text: `${content}theirs\n`, by: null }));
    const { c, editor } = await opened(h);
    const release = h.holdSaves();
    editor.type('b\n');
    await settle(SAVE_DELAY);
    editor.type('more');
    release();
    await settle(0);
    expect(editor.text()).toBe('a\nb\nmore');
    h.answer(null);
    await c.flushCurrent();
    // The next save merges against what was sent, so the disk's merge is kept.
    expect(h.saves[1]).toMatchObject({ content: 'a\nb\nmore', base: 'a\nb\n' });
  });

  it('keeps a failed save unsaved, shows it, and retries until it goes through', async () => {
    const h = harness({ 'A.md': 'x' });
    const { c, editor } = await opened(h);
    h.fail(new Error('disk full'));
    editor.type('y');
    await settle(SAVE_DELAY);
    expect(h.events).toEqual(['failed A.md']);
    expect(c.state).toMatchObject({ dirty: true, failed: true });
    await settle(1000);
    expect(h.saves).toHaveLength(2);
    h.fail(null);
    await settle(2000);
    expect(h.disk['A.md']).toBe('xy');
    expect(c.state).toMatchObject({ dirty: false, failed: false });
    expect(h.events.at(-1)).toBe('ok A.md');
  });
});

describe('the text held without asking the editor', () => {
  it('is the loaded, saved or merged text until the next edit, and nothing while unsaved', async () => {
    const h = harness({ 'A.md': 'one\n' });
    const { c, editor } = await opened(h);
    let asked = 0;
    const getText = editor.getText;
    editor.getText = () => {
      asked++;
      return getText();
    };
    expect(c.heldText()).toBe('one\n');
    editor.type('a');
    expect(c.heldText()).toBeNull();
    await settle(SAVE_DELAY);
    // The save asked once; the count after it reads what the save sent.
    expect(asked).toBe(1);
    expect(c.heldText()).toBe('one\na');
    h.fail(new Error('disk full'));
    editor.type('b');
    await settle(SAVE_DELAY);
    expect(c.heldText()).toBeNull();
    h.fail(null);
    h.answer((_r, content) => ({ kind: 'merged', text: `${content}theirs\n`, by: null }));
    await c.retry();
    expect(c.heldText()).toBe('one\nabtheirs\n');
    expect(c.heldText()).toBe(editor.text());
  });
});

describe('reloading', () => {
  it('shows an outside change when nothing is unsaved, without saving', async () => {
    const h = harness({ 'A.md': 'old' });
    const { c, editor } = await opened(h);
    h.disk['A.md'] = 'new';
    await c.reloadIfChanged();
    expect(editor.text()).toBe('new');
    await settle(SAVE_DELAY * 2);
    expect(h.saves).toHaveLength(0);
  });

  it("marks what an agent wrote, and nothing after another program's write", async () => {
    const h = harness({ 'A.md': 'one\n\ntwo\n', 'B.md': 'x' });
    let agent: string | null = 'Claude';
    h.deps.recentAgentWrite = async () => agent;
    h.deps.now = () => 42;
    const { c, editor } = await opened(h);
    h.disk['A.md'] = 'one\n\nTWO\n';
    await c.reloadIfChanged();
    expect(editor.changes).toEqual([
      { rel: 'A.md', by: 'Claude', before: 'one\n\ntwo\n', after: 'one\n\nTWO\n', at: 42 },
    ]);
    agent = null;
    h.disk['A.md'] = 'ONE\n\nTWO\n';
    await c.reloadIfChanged();
    expect(editor.changes.at(-1)).toBeUndefined();
    expect(editor.text()).toBe('ONE\n\nTWO\n');
  });

  it('marks a merged save with the agent the save named, or none', async () => {
    const h = harness({ 'A.md': 'a\n' });
    h.answer((_r, content) => ({ kind: 'merged', text: `${content}theirs\n`, by: null }));
    const { editor } = await opened(h);
    editor.type('b\n');
    await settle(SAVE_DELAY);
    expect(editor.changes).toEqual([{ rel: 'A.md', by: null, before: 'a\nb\n', after: 'a\nb\ntheirs\n', at: 0 }]);
  });

  it('never replaces unsaved text, also while its save fails', async () => {
    const h = harness({ 'A.md': 'old' });
    const { c, editor } = await opened(h);
    editor.type('!');
    h.disk['A.md'] = 'outside';
    await c.reloadIfChanged();
    expect(editor.text()).toBe('old!');
    h.fail(new Error('gone'));
    await settle(SAVE_DELAY);
    await c.reloadIfChanged();
    expect(editor.text()).toBe('old!');
  });

  it('waits while inactive and reloads on becoming active', async () => {
    const h = harness({ 'A.md': 'old' });
    const { c, editor } = await opened(h);
    c.setActive(false);
    h.disk['A.md'] = 'new';
    c.outsideChange();
    await settle(0);
    expect(editor.text()).toBe('old');
    c.setActive(true);
    await settle(0);
    expect(editor.text()).toBe('new');
  });
});

describe('leaving a note', () => {
  it('saves the old note against its own base when the pane takes another note', async () => {
    const h = harness({ 'A.md': 'a', 'B.md': 'b' });
    const { c, editor } = await opened(h);
    editor.type('1');
    await c.open(B);
    await settle(0);
    expect(h.saves).toEqual([{ rel: 'A.md', content: 'a1', base: 'a' }]);
    expect(c.state.value).toBe('b');
  });

  it('saves what is typed while the next note is loading to the note it was typed into', async () => {
    const h = harness({ 'A.md': 'a', 'B.md': 'b' });
    const { c, editor } = await opened(h);
    const release = h.holdReads();
    const opening = c.open(B);
    editor.type('1');
    await settle(SAVE_DELAY);
    editor.type('2');
    await release();
    await opening;
    await settle(SAVE_DELAY);
    expect(h.saves.map((s) => [s.rel, s.content, s.base])).toEqual([
      ['A.md', 'a1', 'a'],
      ['A.md', 'a12', 'a1'],
    ]);
    expect(h.disk).toEqual({ 'A.md': 'a12', 'B.md': 'b' });
    expect(c.state).toMatchObject({ value: 'b', dirty: false });
  });

  it('sends a left note against what its save under way left', async () => {
    const h = harness({ 'A.md': 'a', 'B.md': 'b' });
    const { c, editor } = await opened(h);
    const releaseSaves = h.holdSaves();
    editor.type('1');
    await settle(SAVE_DELAY);
    editor.type('2');
    const opening = c.open(B);
    releaseSaves();
    await opening;
    await settle(0);
    expect(h.saves.map((s) => [s.content, s.base])).toEqual([
      ['a1', 'a'],
      ['a12', 'a1'],
    ]);
  });

  it('keeps the text of a vault switched away from for that vault, never saving it into the other', async () => {
    const h = harness({ 'A.md': 'a' });
    const { c, editor } = await opened(h);
    editor.type('1');
    h.vault.root = '/vaults/two';
    await c.dispose();
    await settle(SAVE_DELAY * 4);
    expect(h.saves).toEqual([]);
    const other = new NoteController(h.deps, () => {});
    await other.open(A);
    expect(other.state).toMatchObject({ value: 'a', dirty: false });

    h.vault.root = '/vaults/one';
    const again = new NoteController(h.deps, () => {});
    await again.open(A);
    expect(again.state).toMatchObject({ value: 'a1', dirty: true });
    await settle(SAVE_DELAY);
    expect(h.saves).toEqual([{ rel: 'A.md', content: 'a1', base: 'a' }]);
  });

  it('retries a kept text only while its own vault is open', async () => {
    const h = harness({ 'A.md': 'a' });
    const tried: string[] = [];
    setUnsavedRunner(async (u) => {
      tried.push(`${u.root} ${u.content}`);
    }, h.deps.vaultRoot);
    const { c, editor } = await opened(h);
    editor.type('1');
    h.vault.root = '/vaults/two';
    await c.dispose();
    await retryUnsaved();
    await settle(60_000);
    expect(tried).toEqual([]);
    h.vault.root = '/vaults/one';
    await retryUnsaved();
    expect(tried).toEqual(['/vaults/one a1']);
    setUnsavedRunner(null);
  });

  it('names the vault of the text in every save, so the back end can refuse it after a switch', async () => {
    const h = harness({ 'A.md': 'a' });
    const roots: (string | null)[] = [];
    const save = h.deps.save;
    h.deps.save = (rel, content, base, root) => {
      roots.push(root);
      return save(rel, content, base, root);
    };
    const { editor } = await opened(h);
    editor.type('1');
    await settle(SAVE_DELAY);
    expect(roots).toEqual(['/vaults/one']);
  });

  it('keeps the text of a note renamed under the editor and saves it under the new name', async () => {
    const h = harness({ 'A.md': 'a' });
    const { c, editor } = await opened(h);
    editor.type('1');
    h.disk['B.md'] = h.disk['A.md'];
    delete h.disk['A.md'];
    await c.open(B, true);
    await settle(SAVE_DELAY);
    expect(h.saves).toEqual([{ rel: 'B.md', content: 'a1', base: 'a' }]);
  });

  it('hands a text it could not save to the retries, and a new pane takes it back', async () => {
    const h = harness({ 'A.md': 'a' });
    const retried: string[] = [];
    setUnsavedRunner(async (u) => {
      retried.push(u.content);
      throw new Error('still failing');
    }, h.deps.vaultRoot);
    const { c, editor } = await opened(h);
    h.fail(new Error('io'));
    editor.type('1');
    await c.dispose();
    await settle(1000);
    expect(retried).toEqual(['a1']);
    h.fail(null);
    const again = new NoteController(h.deps, () => {});
    await again.open(A);
    expect(again.state).toMatchObject({ value: 'a1', dirty: true });
    await settle(SAVE_DELAY);
    expect(h.saves.at(-1)).toEqual({ rel: 'A.md', content: 'a1', base: 'a' });
    setUnsavedRunner(null);
  });

  it('shows a note that cannot be read as missing', async () => {
    const h = harness({});
    const c = new NoteController(h.deps, () => {});
    await c.open(A);
    expect(c.state.missing).toBe(true);
  });
});

describe('after a restore from the history', () => {
  it('loads the restored text without a merge, a save or a mark, even right after an agent wrote', async () => {
    const h = harness({ 'A.md': 'mine\n' });
    h.deps.recentAgentWrite = async () => 'Claude';
    const { c, editor } = await opened(h);
    editor.type('typed');
    await c.flushCurrent();
    expect(h.saves.map((s) => s.base)).toEqual(['mine\n']);
    // The history panel wrote the snapshot's text to disk.
    h.disk['A.md'] = 'restored\n';
    await c.restored();
    expect(editor.text()).toBe('restored\n');
    expect(editor.changes.at(-1)).toBeUndefined();
    expect(c.state).toMatchObject({ dirty: false });
    await settle(SAVE_DELAY * 2);
    expect(h.saves).toHaveLength(1);
    // The next edit merges against the restored text.
    editor.type('!');
    await settle(SAVE_DELAY);
    expect(h.saves.at(-1)).toEqual({ rel: 'A.md', content: 'restored\n!', base: 'restored\n' });
  });
});

describe('a note that cannot be saved', () => {
  it('opens read-only, takes no edits and saves nothing; the next note is writable again', async () => {
    const h = harness({ 'A.md': 'outside\n', 'B.md': 'inside\n' });
    h.readOnly.add('A.md');
    const { c, editor } = await opened(h);
    expect(c.state).toMatchObject({ loaded: true, readOnly: true, value: 'outside\n' });
    editor.type('typed');
    await settle(SAVE_DELAY * 4);
    await c.flushCurrent();
    expect(c.state.dirty).toBe(false);
    expect(c.unsaved()).toBe(false);
    expect(h.saves).toEqual([]);
    c.applyLinkRewrites([{ from: 'X.md', to: 'Y.md' }], ['Y.md']);
    await c.dispose();
    expect(h.saves).toEqual([]);

    const next = await opened(h, B);
    expect(next.c.state.readOnly).toBe(false);
    next.editor.type('!');
    await next.c.flushCurrent();
    expect(h.saves).toEqual([{ rel: 'B.md', content: 'inside\n!', base: 'inside\n' }]);
  });

  it('stays writable when the check itself fails', async () => {
    const h = harness({ 'A.md': 'a' });
    h.deps.writable = async () => {
      throw new Error('no answer');
    };
    const { c } = await opened(h);
    expect(c.state.readOnly).toBe(false);
  });
});

describe('an opening asked for by the click', () => {
  function early(text: Promise<string>, writable: Promise<boolean>) {
    const guard = { ready: Promise.resolve(), settle: vi.fn(), release: vi.fn() };
    return { text, writable, guard };
  }

  it('is what the pane shows and guards with; the note is not read again', async () => {
    const h = harness({ 'A.md': 'on disk now\n' });
    const read = vi.spyOn(h.deps, 'read');
    const e = early(Promise.resolve('read at the click\n'), Promise.resolve(false));
    h.deps.early = (note) => (note.kind === 'vault' && note.rel === 'A.md' ? e : null);
    const { c } = await opened(h);
    expect(read).not.toHaveBeenCalled();
    expect(c.state).toMatchObject({ loaded: true, readOnly: true, value: 'read at the click\n' });
    expect(e.guard.settle).toHaveBeenCalledOnce();
    expect(e.guard.release).not.toHaveBeenCalled();
  });

  it('fails as a read does, and a failed writable check leaves the note writable', async () => {
    const h = harness({});
    h.deps.early = () => early(Promise.reject({ kind: 'not_found', message: 'gone' }), Promise.resolve(true));
    const { c } = await opened(h);
    expect(c.state).toMatchObject({ loaded: true, missing: true });

    const h2 = harness({});
    h2.deps.early = () => early(Promise.resolve('text\n'), Promise.reject(new Error('no answer')));
    const second = await opened(h2);
    expect(second.c.state).toMatchObject({ loaded: true, readOnly: false, value: 'text\n' });
  });

  it('gives its guard back when unsaved text left behind is shown instead', async () => {
    const h = harness({ 'A.md': 'saved\n' });
    const e = early(Promise.resolve('saved\n'), Promise.resolve(true));
    h.deps.early = () => e;
    keepUnsaved({ note: A, content: 'unsaved\n', base: 'saved\n', root: h.vault.root });
    const { c } = await opened(h);
    expect(c.state).toMatchObject({ value: 'unsaved\n', dirty: true });
    expect(e.guard.release).toHaveBeenCalledOnce();
  });
});
