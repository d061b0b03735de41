// @vitest-environment happy-dom
// Callouts: which quotes are callouts, what their label says, and that the
// note is saved as it was typed.
import { describe, expect, test } from 'vitest';
import { useLanguage } from '../../../texts';
import { noteText } from '../markdown/noteText';
import { posAfter, testEditor } from '../testing';

const drawn = (text: string) => {
  const editor = testEditor(text);
  const quote = editor.view.dom.querySelector('blockquote');
  return {
    editor,
    kind: quote?.getAttribute('data-callout') ?? null,
    label: quote?.querySelector('.callout-label')?.textContent ?? null,
    title: [...(quote?.querySelectorAll('.callout-title') ?? [])].map((e) => e.textContent).join(''),
    marker: quote?.querySelector('.callout-marker')?.textContent ?? null,
  };
};

describe('callouts', () => {
  test.each([
    ['> [!TIP]\n> body\n', 'tip', 'Tip', ''],
    ['> [!faq] Why?\n> Because.\n', 'important', 'Faq', ' Why?'],
    ['> [!unknown]\n', 'note', 'Unknown', ''],
    ['> [!warning]- Careful\n> body *x*\n', 'warning', 'Warning', ' Careful'],
    ['> [!bug]+ Crash  \n> on start\n', 'caution', 'Bug', ' Crash'],
  ])('%j', (text, kind, label, title) => {
    const d = drawn(text);
    expect([d.kind, d.label, d.title]).toEqual([kind, label, title]);
    expect(noteText(d.editor)).toBe(text);
  });

  test.each([
    ['the marker must open the quote', '> Note: [!tip]\n'],
    ['a word must follow only after a blank', '> [!tip]x\n'],
    ['a plain quote', '> just quoted\n'],
  ])('not a callout: %s', (_why, text) => {
    expect(drawn(text).kind).toBe(null);
  });

  test('a callout nested in a list; its label follows the language', () => {
    const d = drawn('- item\n\n  > [!warning] Hot\n');
    expect([d.kind, d.label]).toEqual(['warning', 'Warning']);
    const label = () => d.editor.view.dom.querySelector('.callout-label')?.textContent;
    useLanguage.setState({ language: 'zh-CN' });
    try {
      expect(label()).toBe('警告');
    } finally {
      useLanguage.setState({ language: 'en' });
    }
    expect(label()).toBe('Warning');
    expect(d.editor.can().undo()).toBe(false);
  });

  test('the marker shows while the selection touches it, and edits keep the file', () => {
    const { editor } = drawn('Intro\n\n> [!tip] Title\n> body\n');
    const dom = editor.view.dom;
    expect(dom.querySelector('.callout-marker-raw')).toBe(null);
    editor.commands.setTextSelection(posAfter(editor, '[!ti'));
    expect(dom.querySelector('.callout-marker-raw')?.textContent).toBe('[!tip]');
    editor.commands.setTextSelection(posAfter(editor, 'Intro'));
    editor.commands.insertContent(' more');
    expect(noteText(editor)).toBe('Intro more\n\n> [!tip] Title\n> body\n');
    // A quote that becomes a callout by an edit is drawn as one.
    editor.commands.setTextSelection(posAfter(editor, '[!tip'));
    editor.commands.deleteRange({ from: posAfter(editor, '[!'), to: posAfter(editor, '[!tip') });
    editor.commands.insertContent('caution');
    expect(dom.querySelector('blockquote')?.getAttribute('data-callout')).toBe('caution');
  });
});
