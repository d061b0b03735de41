// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test } from 'vitest';
import { findCounts, setFindState } from '../extensions/findReplace';
import { isOpening } from '../markdown/keptSource';
import { loadNoteText } from '../markdown/noteText';
import { testEditor } from '../testing';
import { FindBar } from './FindBar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A long note opens in pieces; a find (and a replace all) must see the
// whole of it, not only the part shown so far.
test('the find bar of a long note still opening finds in the whole note', async () => {
  const paragraphs = Array.from({ length: 3000 }, (_, i) => `Paragraph ${i} of a long note, with some words.`);
  const editor = testEditor();
  loadNoteText(editor, `${paragraphs.join('\n\n')}\n`, true);
  expect(isOpening(editor)).toBe(true);
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => root.render(<FindBar editor={editor} withReplace={false} onClose={() => {}} />));
  expect(isOpening(editor)).toBe(false);
  setFindState(editor, { query: 'long note', index: 0 });
  expect(findCounts(editor.state).count).toBe(3000);
  await act(async () => root.unmount());
});
