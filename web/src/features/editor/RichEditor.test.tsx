// @vitest-environment happy-dom
import { act, createRef } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test, vi } from 'vitest';
import { RichEditor, type RichEditorHandle } from './RichEditor';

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
