// @vitest-environment happy-dom
// Folding in code blocks: the regions a block's indentation makes, folding
// and collapsing through the editor's requests, positions kept through
// edits, the caret kept out of hidden code, and the note's text untouched.
import { describe, expect, test } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { CODE_FOLD_REQUEST } from '../views/codeBlockView';
import { codeFoldKey, foldRegions, type FoldRequest } from './codeFold';
import { noteText } from '../markdown/noteText';
import { nodeWith, testEditor, typeAfter } from '../testing';

// Each region as [opening line, size, hidden text].
const regions = (text: string) =>
  foldRegions(text).map((r) => [text.slice(r.lineStart, r.from), r.size, text.slice(r.from, r.to)]);

test.each<[string, string, (string | number)[][]]>([
  ['a region with a blank line inside', 'if a:\n    b\n\n    c\nd', [['if a:', 3, '\n    b\n\n    c']]],
  ['blank lines after the last deeper line stay out', 'if a:\n  b\n\n\nc', [['if a:', 1, '\n  b']]],
  ['a region runs to the end of the block', 'f():\n  a\n  b', [['f():', 2, '\n  a\n  b']]],
  [
    'nested regions, each its own',
    'a\n  b\n    c\n  d\ne',
    [
      ['a', 3, '\n  b\n    c\n  d'],
      ['  b', 1, '\n    c'],
    ],
  ],
  ['a tab counts as four spaces', '   x\n\ty\n    z', [['   x', 2, '\n\ty\n    z']]],
  ['same indentation opens nothing', 'a\nb\n  \nc', []],
  ['a deeper first line opens nothing', '  a\nb', []],
])('%s', (_, text, want) => {
  expect(regions(text)).toEqual(want);
});

const NOTE = '# Code\n\n```python\nif a:\n    b\n\n    c\nd\n```\n\nAfter.\n';
const dom = (editor: ReturnType<typeof testEditor>) => editor.view.dom;
const hiddenText = (editor: ReturnType<typeof testEditor>) =>
  [...dom(editor).querySelectorAll('.code-hidden')].map((e) => e.textContent).join('');
const send = (editor: ReturnType<typeof testEditor>, r: FoldRequest) =>
  editor.view.dispatch(editor.state.tr.setMeta(CODE_FOLD_REQUEST, r));
const foldPoint = (editor: ReturnType<typeof testEditor>) =>
  nodeWith(editor, 'codeBlock', 'if a:').pos + 1 + 'if a:'.length;

describe('folding a region', () => {
  test('hides its lines behind a count and leaves the text as it was', () => {
    const editor = testEditor(NOTE);
    const toggle = dom(editor).querySelector('.code-fold')!;
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    toggle.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(codeFoldKey.getState(editor.state)!.folded).toEqual(new Set([foldPoint(editor)]));
    expect(hiddenText(editor)).toBe('\n    b\n\n    c');
    expect(dom(editor).querySelector('.code-fold-ellipsis')!.textContent).toBe('⋯ 3');
    expect(dom(editor).querySelector('.code-fold')!.getAttribute('data-folded')).toBe('true');
    expect(noteText(editor)).toBe(NOTE);
    // Pressing the count unfolds.
    dom(editor)
      .querySelector('.code-fold-ellipsis')!
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(hiddenText(editor)).toBe('');
  });

  test('follows its line when text is typed above the block', () => {
    const editor = testEditor(NOTE);
    send(editor, { fold: foldPoint(editor) });
    typeAfter(editor, 'Code', ' blocks');
    expect(codeFoldKey.getState(editor.state)!.folded).toEqual(new Set([foldPoint(editor)]));
    expect(hiddenText(editor)).toBe('\n    b\n\n    c');
  });

  test('is dropped with the block', () => {
    const editor = testEditor(NOTE);
    send(editor, { fold: foldPoint(editor) });
    const { node, pos } = nodeWith(editor, 'codeBlock', 'if a:');
    editor.view.dispatch(editor.state.tr.delete(pos, pos + node.nodeSize));
    expect(codeFoldKey.getState(editor.state)!.folded.size).toBe(0);
  });

  test('puts a caret that lands in the hidden lines back before them', () => {
    const editor = testEditor(NOTE);
    send(editor, { fold: foldPoint(editor) });
    const inside = foldPoint(editor) + 6;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, inside)));
    expect(editor.state.selection.from).toBe(foldPoint(editor));
  });
});

describe('collapsing a block', () => {
  test('shows its first line and the number of line breaks, and no fold toggles', () => {
    const editor = testEditor(NOTE);
    send(editor, { collapse: nodeWith(editor, 'codeBlock', 'if a:').pos });
    expect(dom(editor).querySelector('.code-block-wrap')!.classList.contains('code-collapsed')).toBe(true);
    expect(dom(editor).querySelector('.code-fold-ellipsis')!.textContent).toBe('… 4');
    expect(dom(editor).querySelectorAll('.code-fold')).toHaveLength(0);
    expect(hiddenText(editor)).toBe('\n    b\n\n    c\nd');
    expect(dom(editor).querySelector('.code-block-toggle')!.getAttribute('aria-expanded')).toBe('false');
    expect(noteText(editor)).toBe(NOTE);
    dom(editor)
      .querySelector('.code-fold-ellipsis')!
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(dom(editor).querySelector('.code-collapsed')).toBeNull();
  });

  test('of a one-line block hides nothing', () => {
    const editor = testEditor('```js\nlet a = 1;\n```\n');
    send(editor, { collapse: nodeWith(editor, 'codeBlock', 'let').pos });
    expect(dom(editor).querySelector('.code-collapsed')).toBeNull();
    expect(hiddenText(editor)).toBe('');
  });
});

test('a mermaid block gets neither fold toggles nor collapse', () => {
  const editor = testEditor('```mermaid\ngraph LR\n  A --> B\n```\n');
  expect(dom(editor).querySelectorAll('.code-fold')).toHaveLength(0);
  send(editor, { collapse: nodeWith(editor, 'codeBlock', 'graph').pos });
  expect(dom(editor).querySelector('.code-collapsed')).toBeNull();
});
