// @vitest-environment happy-dom
import { Schema } from '@tiptap/pm/model';
import { EditorState, TextSelection, type Transaction } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { posAfter, testEditor } from '../editor/testing';
import { activeIndex, caretPosition, outlineOf, railRight, tickHeight, tickLook, touchesHeadings } from './outline';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'inline*' },
    horizontalRule: { group: 'block' },
    hardBreak: { group: 'inline', inline: true },
    text: { group: 'inline' },
  },
});
const p = (...lines: string[]) =>
  schema.node(
    'paragraph',
    null,
    lines.flatMap((l, i) => [...(i ? [schema.node('hardBreak')] : []), ...(l ? [schema.text(l)] : [])]),
  );

function caretAt(doc: ReturnType<typeof schema.node>, blockIndex: number, offset: number) {
  let pos = 0;
  for (let i = 0; i < blockIndex; i++) pos += doc.child(i).nodeSize;
  return caretPosition(EditorState.create({ doc, selection: TextSelection.create(doc, pos + 1 + offset) }));
}

describe('caretPosition', () => {
  it('counts the lines of the blocks before and the breaks before the caret', () => {
    const doc = schema.node('doc', null, [p('one', 'two', 'three'), p('four', 'five')]);
    // "fi|ve": after "four" (4), the break (1) and "fi" (2).
    expect(caretAt(doc, 1, 7)).toEqual({ line: 5, col: 3 });
    expect(caretAt(doc, 0, 0)).toEqual({ line: 1, col: 1 });
    expect(caretAt(doc, 0, 4)).toEqual({ line: 2, col: 1 });
  });

  it('skips blocks without text and shows nothing outside a text block', () => {
    const doc = schema.node('doc', null, [p('a'), schema.node('horizontalRule'), p('b')]);
    expect(caretAt(doc, 2, 1)).toEqual({ line: 2, col: 2 });
  });
});

it('ticks are 8 px for 100 headings and 14 px for 3 in a 1000 px window', () => {
  expect(tickHeight(1000, 100)).toBe(8);
  expect(tickHeight(1000, 3)).toBe(14);
  expect(tickHeight(1000, 60)).toBeCloseTo(11.67, 1);
});

it.each([
  [0, null, true, 10, 2],
  [0, null, false, 10, 1],
  [4, 4, false, 28, 2],
  [3, 4, false, 20, 1],
  [6, 4, false, 12, 1],
  [9, 4, true, 10, 1],
])('tick %i with %s hovered (active %s) is %i by %i', (i, hovered, active, width, height) => {
  expect(tickLook(i, hovered, active)).toMatchObject({ width, height });
});

it('the rail keeps 36 px from a narrow pane edge and follows the page in a wide one', () => {
  expect(railRight(900)).toBe(36);
  expect(railRight(1600)).toBe(236);
});

it('the active heading is the last whose top passed 120 px below the pane top', () => {
  expect(activeIndex([50, 400, 900], 0)).toBe(0);
  expect(activeIndex([-300, 119, 900], 0)).toBe(1);
  expect(activeIndex([300, 400], 0)).toBe(0);
});

describe('outlineOf', () => {
  it('lists the h1 to h3 of the note with their elements, in order, a quoted one too', () => {
    const editor = testEditor(
      '# One\n\ntext\n\n#### Four\n\n## \n\n> ### Quoted\n\n```\n# not a heading\n```\n\n## Two *marked*\n',
    );
    const { items, elements } = outlineOf(editor.view);
    expect(items).toEqual([
      { key: '0:1:One', text: 'One', level: 1 },
      { key: '1:3:Quoted', text: 'Quoted', level: 3 },
      { key: '2:2:Two marked', text: 'Two marked', level: 2 },
    ]);
    expect(elements.map((e) => e.tagName)).toEqual(['H1', 'H3', 'H2']);
    expect(elements[2].textContent).toBe('Two marked');
  });
});

// The outline is read again only after an edit that reached a heading.
describe('touchesHeadings', () => {
  const note = '# Title\n\nFirst paragraph.\n\n> ## Quoted\n\nLast paragraph.\n';
  it.each<[string, (e: ReturnType<typeof testEditor>) => Transaction, boolean]>([
    ['a key typed in a paragraph', (e) => e.state.tr.insertText('x', posAfter(e, 'First')), false],
    [
      'a paragraph added after the last',
      (e) => e.state.tr.insert(e.state.doc.content.size, e.schema.nodes.paragraph.create()),
      false,
    ],
    [
      'a move of the caret',
      (e) => e.state.tr.setSelection(TextSelection.create(e.state.doc, posAfter(e, 'Last'))),
      false,
    ],
    ['a key typed in a heading', (e) => e.state.tr.insertText('x', posAfter(e, 'Tit')), true],
    ['a key typed in a quoted heading', (e) => e.state.tr.insertText('x', posAfter(e, 'Quo')), true],
    [
      'a paragraph made a heading',
      (e) => e.state.tr.setBlockType(posAfter(e, 'First'), posAfter(e, 'First'), e.schema.nodes.heading, { level: 2 }),
      true,
    ],
    ['a heading deleted', (e) => e.state.tr.delete(0, e.state.doc.child(0).nodeSize), true],
    ['a paragraph joined into the heading before it', (e) => e.state.tr.join(e.state.doc.child(0).nodeSize), true],
  ])('%s', (_, edit, expected) => {
    const editor = testEditor(note);
    expect(touchesHeadings(edit(editor))).toBe(expected);
  });
});
