// @vitest-environment happy-dom
// Change marks: which blocks count as changed, and the marks drawn on them
// after a swap, following edits, cleared, and out of the undo history.
import { expect, test } from 'vitest';
import {
  blockSignatures,
  changedBlocks,
  changeMarksKey,
  clearChangeMarks,
  markChanges,
  type ChangeRecord,
} from './changeMarks';
import { swapNoteText } from '../markdown/noteText';
import { testEditor, typeAfter } from '../testing';

test.each<[string, string[], string[], number[]]>([
  ['nothing changed', ['p:a', 'p:b'], ['p:a', 'p:b'], []],
  ['one block in the middle', ['p:a', 'p:b', 'p:c'], ['p:a', 'p:B', 'p:c'], [1]],
  ['a block inserted', ['p:a', 'p:c'], ['p:a', 'p:b', 'p:c'], [1]],
  ['a block removed marks nothing', ['p:a', 'p:b', 'p:c'], ['p:a', 'p:c'], []],
  ['a paragraph turned heading', ['p:a', 'p:b'], ['heading:a', 'p:b'], [0]],
  ['everything new', [], ['p:a', 'p:b'], [0, 1]],
  ['two runs', ['p:a', 'p:b', 'p:c', 'p:d', 'p:e'], ['p:a', 'p:B', 'p:c', 'p:D', 'p:E'], [1, 3, 4]],
  ['a moved block', ['p:a', 'p:b', 'p:c'], ['p:c', 'p:a', 'p:b'], [0]],
])('%s', (_, old, next, changed) => {
  expect(changedBlocks(old, next)).toEqual(changed);
});

test('past a million cells every remaining block counts as changed', () => {
  // Every other block changed: a comparison would mark 600, the cut-off marks all 1,199 after the common start.
  const old = Array.from({ length: 1200 }, (_, i) => `p:${i}`);
  const next = old.map((s, i) => (i % 2 ? `${s}!` : s));
  const changed = changedBlocks(old, next);
  expect(changed.length).toBe(1199);
  expect(changed[0]).toBe(1);
  expect(changedBlocks(old.slice(0, 900), next.slice(0, 900)).length).toBe(450);
});

const record: ChangeRecord = { rel: 'Paras.md', by: 'Claude', before: '', after: '', at: 1 };
const PARAS = 'First paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n';
const marked = (editor: ReturnType<typeof testEditor>) =>
  changeMarksKey
    .getState(editor.state)!
    .find()
    .filter((d) => (d as unknown as { type: { attrs?: { class?: string } } }).type.attrs?.class === 'change-mark')
    .map((d) => editor.state.doc.nodeAt(d.from)!.textContent);

// The app's logos stand for agents it knows; here one for "Claude".
function agentLogo(agent: string): Element | null {
  if (agent !== 'Claude') return null;
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.dataset.agentLogo = 'claude';
  return svg;
}

function markSwap(text: string, next: string, rec: ChangeRecord = record, show = (_: ChangeRecord) => {}) {
  const editor = testEditor(text, { changeMarks: { agentLogo } });
  const before = blockSignatures(editor.view);
  swapNoteText(editor, next);
  markChanges(
    editor.view,
    changedBlocks(before, blockSignatures(editor.view)),
    rec,
    'Claude changed this — click to see what',
    show,
  );
  return editor;
}

test('after a swap only the changed paragraph is marked, with one button before it', () => {
  const editor = markSwap(PARAS, PARAS.replace('Second paragraph.', 'Second paragraph, by the agent.'));
  expect(marked(editor)).toEqual(['Second paragraph, by the agent.']);
  const dom = editor.view.dom;
  expect(dom.querySelectorAll('.change-mark').length).toBe(1);
  const buttons = dom.querySelectorAll<HTMLButtonElement>('.change-mark-agent');
  expect(buttons.length).toBe(1);
  expect(buttons[0].title).toBe('Claude changed this — click to see what');
  // A known agent shows its logo.
  expect(buttons[0].querySelector('svg')?.getAttribute('data-agent-logo')).toBe('claude');
  expect(buttons[0].textContent).toBe('');
});

test('an agent without a logo shows its initial, as text', () => {
  const editor = markSwap(PARAS, PARAS.replace('Third', 'Last'), { ...record, by: ' <b>émile-bot</b>' });
  const button = editor.view.dom.querySelector<HTMLButtonElement>('.change-mark-agent')!;
  expect(button.querySelector('svg')).toBeNull();
  expect(button.querySelector('.change-mark-initial')!.textContent).toBe('B');
  expect(button.querySelector('b')).toBeNull();
});

test('a run of changed blocks gets one button; no agent draws a dot', () => {
  const editor = markSwap(PARAS, 'First paragraph.\n\nTwo.\n\nThree.\n', { ...record, by: null });
  expect(marked(editor)).toEqual(['Two.', 'Three.']);
  expect(editor.view.dom.querySelectorAll('.change-mark-agent').length).toBe(1);
  expect(editor.view.dom.querySelectorAll('.change-mark-dot').length).toBe(1);
});

test('the button opens the change view with the record', () => {
  let seen: ChangeRecord | null = null;
  const editor = markSwap(PARAS, PARAS.replace('Third', 'Last'), record, (r) => (seen = r));
  editor.view.dom.querySelector<HTMLButtonElement>('.change-mark-agent')!.click();
  expect(seen).toEqual(record);
});

test('marks follow edits, stay out of the undo history, and clear', () => {
  const editor = markSwap(PARAS, PARAS.replace('Third', 'Last'));
  typeAfter(editor, 'First paragraph.', ' More.');
  expect(marked(editor)).toEqual(['Last paragraph.']);
  // Undo takes back the typing, not the marking.
  editor.commands.undo();
  expect(marked(editor)).toEqual(['Last paragraph.']);
  clearChangeMarks(editor.view);
  expect(marked(editor)).toEqual([]);
  expect(editor.view.dom.querySelectorAll('.change-mark-agent').length).toBe(0);
});

test('loading another note drops the marks', () => {
  const editor = markSwap(PARAS, PARAS.replace('Third', 'Last'));
  editor.commands.setContent('x');
  swapNoteText(editor, 'Other note.\n');
  expect(marked(editor)).toEqual([]);
});
