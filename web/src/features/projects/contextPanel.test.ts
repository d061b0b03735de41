// The panel's text against a note kept in memory with its revision.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError } from '../../ipc/errors';
import { PanelText, SAVE_DELAY_MS } from './contextPanel';

let note: string[];
let rev: number;
let writes: string[];

const deps = {
  read: async (_rel: string, line: number) => ({
    start: 0,
    end: note.length,
    line,
    heading: 'Tasks',
    text: note.join('\n'),
    rev: String(rev),
  }),
  write: async (_rel: string, start: number, end: number, r: string, content: string) => {
    if (r !== String(rev)) throw new CommandError('conflict', 'conflict: the note changed');
    note.splice(start, end - start, ...content.split('\n'));
    rev++;
    writes.push(content);
    return String(rev);
  },
  saved: vi.fn(),
};

beforeEach(() => {
  vi.useFakeTimers();
  note = ['# Tasks', '', '- [ ] one'];
  rev = 1;
  writes = [];
  deps.saved.mockClear();
});
afterEach(() => vi.useRealTimers());

const panel = async () => {
  const p = new PanelText(deps, () => {});
  await p.show('Tasks.md', 2);
  return p;
};

describe('the task context panel', () => {
  it('saves 600 ms after the last keystroke, over the lines it showed', async () => {
    const p = await panel();
    p.edit('# Tasks\n\n- [ ] one\n  more');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(writes).toEqual([]);
    p.edit('# Tasks\n\n- [ ] one\n  more!');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(note).toEqual(['# Tasks', '', '- [ ] one', '  more!']);
    expect(p.context).toMatchObject({ end: 4, rev: '2' });
    expect(deps.saved).toHaveBeenCalledTimes(1);
    // A save with nothing typed writes nothing.
    await p.save();
    expect(writes).toHaveLength(1);
  });

  it('saves what is pending before it shows another task', async () => {
    const p = await panel();
    p.edit('# Tasks\n\n- [ ] one, edited');
    await p.show('Tasks.md', 0);
    expect(writes).toEqual(['# Tasks\n\n- [ ] one, edited']);
    expect(p.state).toBe('ready');
    expect(p.text).toBe('# Tasks\n\n- [ ] one, edited');
  });

  it('after a conflict keeps refusing, and a reload shows the note as it is now', async () => {
    const p = await panel();
    // Someone else writes the note.
    note = ['# Tasks', '', '- [x] one'];
    rev = 7;
    p.edit('mine');
    await p.save();
    expect(p.state).toBe('conflict');
    expect(p.pending).toBe('mine');
    p.edit('mine, more');
    await p.save();
    await p.dispose();
    expect(writes).toEqual([]);
    expect(note).toEqual(['# Tasks', '', '- [x] one']);
    await p.reload();
    expect([p.state, p.text, p.pending]).toEqual(['ready', '# Tasks\n\n- [x] one', null]);
  });

  it('drops a refused save that was under way when the user reloaded', async () => {
    let answer: () => void = () => {};
    const slow = {
      ...deps,
      write: (...a: Parameters<typeof deps.write>) =>
        new Promise<void>((r) => (answer = r)).then(() => deps.write(...a)),
    };
    const p = new PanelText(slow, () => {});
    await p.show('Tasks.md', 2);
    note = ['# Tasks', '', '- [x] one'];
    rev = 7;
    p.edit('mine');
    // Leaving the text area saves; the press on Reload comes before the refusal.
    const saving = p.save();
    await Promise.resolve();
    const reloading = p.reload();
    answer();
    await Promise.all([saving, reloading]);
    expect([p.state, p.pending, p.text]).toEqual(['ready', null, '# Tasks\n\n- [x] one']);
    await p.dispose();
    expect(writes).toEqual([]);
  });

  it('never takes text typed for one task over to the next', async () => {
    const p = await panel();
    rev = 9;
    p.edit('for the first task');
    await p.show('Other.md', 0);
    expect(p.pending).toBeNull();
    await p.dispose();
    expect(writes).toEqual([]);
  });

  it('says it could not read a note that fails to load', async () => {
    const p = new PanelText(
      { ...deps, read: async () => Promise.reject(new CommandError('not_found', 'not found: x')) },
      () => {},
    );
    await p.show('gone.md', 0);
    expect([p.state, p.context]).toEqual(['failed', null]);
    p.edit('typed');
    await p.save();
    expect(writes).toEqual([]);
  });
});
