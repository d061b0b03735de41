// @vitest-environment happy-dom
import { act, createRef } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test, vi } from 'vitest';
import { buildEditorExtensions } from './editorExtensions';
import { isOpening } from './markdown/keptSource';
import { RichEditor, type RichEditorHandle } from './RichEditor';
import { hasSpareEditor } from './spareEditor';
import type { Editor } from '@tiptap/core';

// The real extensions, counted.
vi.mock('./editorExtensions', async (original) => {
  const real = await original<typeof import('./editorExtensions')>();
  return { ...real, buildEditorExtensions: vi.fn(real.buildEditorExtensions) };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('the component loads a note, reports edits and writes the note back', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const ref = createRef<RichEditorHandle>();
  const onChange = vi.fn();
  const text = '---\nk: v\n---\n* [ ] a\n\nSee [[Other]].\n';
  await act(async () => root.render(<RichEditor ref={ref} value={text} onChange={onChange} notes={['Other.md']} />));
  expect(ref.current!.getMarkdown()).toBe(text);
  expect(onChange).not.toHaveBeenCalled();
  expect(host.querySelector('.prose-note')?.getAttribute('spellcheck')).toBe('false');

  await act(async () => {
    ref.current!.editor!.chain().focus('end').insertContent('!').run();
  });
  expect(onChange).toHaveBeenCalled();
  expect(ref.current!.getMarkdown()).toBe('---\nk: v\n---\n* [ ] a\n\nSee [Other](Other.md).!\n');

  onChange.mockClear();
  await act(async () => ref.current!.swap('# New\n'));
  expect(onChange).not.toHaveBeenCalled();
  expect(ref.current!.getMarkdown()).toBe('# New\n');
  await act(async () => root.unmount());
});

// The editor completes a loaded document on the next transaction (a
// paragraph after a closing list or table, so there is somewhere to type):
// that is no edit, and must not make the note save.
test.each([
  ['a task list', '# Tasks\n\n- [ ] one\n- [x] two\n'],
  ['a table', '| a | b |\n|---|---|\n| 1 | 2 |\n'],
  ['a code block', '```js\nx\n```\n'],
])('a note ending with %s opens without an edit', async (_, text) => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const ref = createRef<RichEditorHandle>();
  const onChange = vi.fn();
  await act(async () => root.render(<RichEditor ref={ref} value={text} onChange={onChange} />));
  // Any later transaction, as the pane's broken-link notes or a click give.
  await act(async () => {
    const editor = ref.current!.editor!;
    editor.view.dispatch(editor.state.tr.setMeta('any', true));
    editor.commands.setTextSelection(1);
  });
  expect(onChange).not.toHaveBeenCalled();
  expect(ref.current!.getMarkdown()).toBe(text);
  await act(async () => root.unmount());
});

// A parent drawn again with the same props (the pane turning unsaved or
// saved, on a key's path) leaves the editor's component alone: each of
// its renders built the whole extension list again.
test('drawn again with the same props, the editor does not build its extensions again', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const ref = createRef<RichEditorHandle>();
  const notes = ['Other.md'];
  const onChange = () => {};
  const draw = () => root.render(<RichEditor ref={ref} value={'# A\n'} onChange={onChange} notes={notes} />);
  await act(async () => draw());
  const editor = ref.current!.editor!;
  // The spare editor, built once the window is idle, is not one of these.
  await vi.waitFor(() => expect(hasSpareEditor()).toBe(true), { timeout: 5000 });
  const built = vi.mocked(buildEditorExtensions).mock.calls.length;
  for (let i = 0; i < 3; i++) await act(async () => draw());
  expect(vi.mocked(buildEditorExtensions).mock.calls.length).toBe(built);
  expect(ref.current!.editor).toBe(editor);
  await act(async () => root.unmount());
});

// A key pressed while the note appears (a panel opened, a field clicked)
// must keep the focus where it went; otherwise the editor takes it.
test.each([
  ['stays where it was', false, true],
  ['moved to a field meanwhile', true, false],
])('the focus on appearing, when it %s', async (_, moved, editorFocused) => {
  const host = document.createElement('div');
  const field = document.createElement('input');
  document.body.append(host, field);
  const root = createRoot(host);
  const ref = createRef<RichEditorHandle>();
  await act(async () => root.render(<RichEditor ref={ref} value={'Some text.\n'} />));
  ref.current!.focusOnAppear();
  if (moved) field.focus();
  await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  expect(ref.current!.editor!.view.hasFocus()).toBe(editorFocused);
  expect(document.activeElement === field).toBe(moved);
  await act(async () => root.unmount());
  field.remove();
});

// The focus command takes the caret on the next frame, which a busy machine
// can put off: a field that took the focus before it (a panel opened by a
// key) keeps it, while a field that was only closed meanwhile leaves it to the
// editor.
test.each([
  ['nothing else took the focus', 'none', true],
  ['a field took the focus before the frame', 'field', false],
  ['the field that held the focus was closed', 'closed', true],
])('the focus command, when %s', async (_, meanwhile, editorFocused) => {
  const host = document.createElement('div');
  const before = document.createElement('input');
  const field = document.createElement('input');
  document.body.append(host, before, field);
  const root = createRoot(host);
  const ref = createRef<RichEditorHandle>();
  await act(async () => root.render(<RichEditor ref={ref} value={'Some text.\n'} />));
  before.focus();
  ref.current!.editor!.commands.focus();
  if (meanwhile === 'field') field.focus();
  if (meanwhile === 'closed') before.remove();
  await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  expect(ref.current!.editor!.view.hasFocus()).toBe(editorFocused);
  expect(document.activeElement === field).toBe(meanwhile === 'field');
  await act(async () => root.unmount());
  before.remove();
  field.remove();
});

// A long note opens in pieces; the pieces that follow the first are no edit.
test('a long note opening in pieces is not an edit until the user makes one', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const ref = createRef<RichEditorHandle>();
  const onChange = vi.fn();
  const text = Array.from({ length: 2500 }, (_, i) => `Paragraph ${i} of a long note.\n`).join('\n');
  await act(async () => root.render(<RichEditor ref={ref} value={text} onChange={onChange} />));
  const editor = ref.current!.editor!;
  expect(isOpening(editor)).toBe(true);
  await vi.waitFor(() => expect(isOpening(editor)).toBe(false), { timeout: 10_000 });
  expect(editor.state.doc.childCount).toBe(2500);
  expect(onChange).not.toHaveBeenCalled();
  expect(ref.current!.getMarkdown()).toBe(text);
  await act(async () => {
    editor.chain().focus('start').insertContent('!').run();
  });
  expect(onChange).toHaveBeenCalled();
  await act(async () => root.unmount());
});

// The next note takes the editor built ahead while the window was idle: it
// must answer to its new holder alone (edits, wiki links, undo), and leave
// the note open beside it as it was.
test('a note opened in the editor built ahead keeps to itself, beside the note before it', async () => {
  const mount = async (text: string, onChange: () => void, notes: string[], editable = true) => {
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    const ref = createRef<RichEditorHandle>();
    await act(async () =>
      root.render(<RichEditor ref={ref} value={text} onChange={onChange} notes={notes} editable={editable} />),
    );
    return { root, ref, editor: ref.current!.editor! };
  };
  const typeAtEnd = (editor: Editor, text: string) =>
    act(async () => {
      editor.chain().focus('end').insertContent(text).run();
    });
  const undo = (editor: Editor) =>
    act(async () => {
      editor.commands.undo();
    });
  const changedA = vi.fn();
  const a = await mount('Alpha\n', changedA, []);
  await typeAtEnd(a.editor, ' one');
  await vi.waitFor(() => expect(hasSpareEditor()).toBe(true), { timeout: 5000 });

  const changedB = vi.fn();
  const b = await mount('See [[Other]].\n', changedB, ['Folder/Other.md']);
  expect(hasSpareEditor()).toBe(false);
  expect(b.editor).not.toBe(a.editor);
  // Its holder's notes, not the empty list the spare was built with.
  expect(b.editor.getHTML()).toContain('href="Folder/Other.md"');
  changedA.mockClear();
  await typeAtEnd(b.editor, ' two');
  expect(changedB).toHaveBeenCalled();
  expect(changedA).not.toHaveBeenCalled();
  // Undo in the new note undoes its own typing, nothing of the first note.
  await undo(b.editor);
  expect(b.ref.current!.getMarkdown()).toBe('See [[Other]].\n');
  expect(a.ref.current!.getMarkdown()).toBe('Alpha one\n');
  await undo(b.editor);
  expect(b.ref.current!.getMarkdown()).toBe('See [[Other]].\n');
  // The first note's own history is whole.
  await undo(a.editor);
  expect(a.ref.current!.getMarkdown()).toBe('Alpha\n');
  expect(b.ref.current!.getMarkdown()).toBe('See [[Other]].\n');

  // A read-only note builds its own editor; the spare waits for an editable one.
  await vi.waitFor(() => expect(hasSpareEditor()).toBe(true), { timeout: 5000 });
  const c = await mount('Gamma\n', () => {}, [], false);
  expect(hasSpareEditor()).toBe(true);
  expect(c.editor.isEditable).toBe(false);
  for (const m of [a, b, c]) await act(async () => m.root.unmount());
  // Unmounted, their editors go.
  await vi.waitFor(() => expect([a, b, c].every((m) => m.editor.isDestroyed)).toBe(true));
});
