// @vitest-environment happy-dom
// The code block's toolbar: language chip and its menus, copy, the collapse
// request; and what a note with code blocks saves.
import type { Editor, Extension } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { codeFoldKey } from '../extensions/codeFold';
import { loadGrammar } from './highlighter';
import { noteText } from '../markdown/noteText';
import { testEditor, typeAfter } from '../testing';

vi.mock('mermaid', () => ({ default: { initialize: () => {}, render: async () => ({ svg: '<svg></svg>' }) } }));

let editor: Editor;
const host = () => editor.view.dom as HTMLElement;
const wraps = () => [...host().querySelectorAll<HTMLElement>('.code-block-wrap')];
const menuItems = () =>
  [...document.querySelectorAll<HTMLButtonElement>('.code-block-menu-item')].map((b) => b.textContent);
const click = (el: Element | null | undefined) => {
  if (!el) throw new Error('nothing to click');
  (el as HTMLElement).click();
};
const clickMenu = (label: string) =>
  click([...document.querySelectorAll('.code-block-menu-item')].find((b) => b.textContent === label));

function open(text: string, extra: Extension[] = []) {
  editor = testEditor(text, { extra });
  document.body.append(editor.view.dom);
}

afterEach(() => {
  editor?.destroy();
  document.body.replaceChildren();
  vi.useRealTimers();
});

describe('toolbar', () => {
  test('the chip shows the fence word, or plaintext; the copy button is labelled', () => {
    open('```ts\na\n```\n\n```\nb\n```\n\n```foo\nc\n```\n');
    expect(wraps().map((w) => w.querySelector('.code-block-chip')!.textContent)).toEqual(['ts', 'plaintext', 'foo']);
    const copy = wraps()[0].querySelector('.code-block-copy')!;
    expect([copy.getAttribute('aria-label'), copy.getAttribute('title'), copy.textContent]).toEqual([
      'Copy code',
      'Copy code',
      'Copy',
    ]);
    expect(wraps()[0].querySelector('.code-block-toolbar')!.getAttribute('contenteditable')).toBe('false');
  });

  test('pressing a toolbar button leaves the editor’s selection where it was', () => {
    open('```ts\nabc\n```\n');
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    wraps()[0].querySelector('.code-block-chip')!.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
  });

  test('a mermaid block shows its preview above the source, without a collapse toggle', () => {
    open('```mermaid\n\n```\n');
    const wrap = wraps()[0];
    expect(
      wrap.querySelector('details.mermaid-details > summary .mermaid-preview .mermaid-rendering')!.textContent,
    ).toBe('Click to add Mermaid source');
    expect(wrap.querySelector<HTMLButtonElement>('.code-block-toggle')!.hidden).toBe(true);
    const details = wrap.querySelector('details')!;
    click(details.querySelector('summary'));
    expect(details.open).toBe(true);
  });
});

describe('copy', () => {
  let written: string[];
  beforeEach(() => {
    written = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void written.push(text) },
    });
  });

  test('writes the block’s text and shows Copied for 1400 ms; a new copy starts the time again', async () => {
    vi.useFakeTimers();
    open('```py\nprint(1)\nprint(2)\n```\n');
    const copy = wraps()[0].querySelector('.code-block-copy')!;
    click(copy);
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toEqual(['print(1)\nprint(2)']);
    expect([copy.textContent, copy.getAttribute('aria-label')]).toEqual(['Copied', 'Copied']);
    await vi.advanceTimersByTimeAsync(1000);
    click(copy);
    await vi.advanceTimersByTimeAsync(1000);
    expect(copy.textContent).toBe('Copied');
    await vi.advanceTimersByTimeAsync(400);
    expect([copy.textContent, copy.getAttribute('aria-label')]).toEqual(['Copy', 'Copy code']);
  });

  test('a clipboard that refuses shows no Copied', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error('no')) },
    });
    document.execCommand = () => false;
    open('```\nx\n```\n');
    const copy = wraps()[0].querySelector('.code-block-copy')!;
    click(copy);
    await new Promise((r) => setTimeout(r, 0));
    expect(copy.textContent).toBe('Copy');
  });
});

describe('the language menu', () => {
  test('the chip opens the block menu under it; Escape closes it', () => {
    open('```ts\nconst a = 1;\n```\n');
    click(wraps()[0].querySelector('.code-block-chip'));
    expect(menuItems()).toEqual(['Select block', 'Copy code', 'Set syntax highlighting']);
    document
      .querySelector('.code-block-menu')!
      .dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.querySelector('.code-block-menu')).toBeNull();
  });

  test('arrow keys move through the items and wrap around', () => {
    open('```ts\nx\n```\n');
    click(wraps()[0].querySelector('.code-block-chip'));
    const menu = document.querySelector('.code-block-menu')!;
    const press = (key: string) => menu.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    expect(document.activeElement!.textContent).toBe('Select block');
    press('ArrowUp');
    expect(document.activeElement!.textContent).toBe('Set syntax highlighting');
    press('ArrowDown');
    press('ArrowDown');
    expect(document.activeElement!.textContent).toBe('Copy code');
  });

  test('it lists the 28 words with the current one checked; plaintext writes a fence without a language', () => {
    open('para\n\n```python\nprint(1)\n```\n');
    click(wraps()[0].querySelector('.code-block-chip'));
    clickMenu('Set syntax highlighting');
    expect(menuItems()).toHaveLength(28);
    expect(menuItems().slice(0, 3)).toEqual(['bash', 'c', 'cpp']);
    expect([...document.querySelectorAll('[aria-checked="true"]')].map((e) => e.textContent)).toEqual(['python']);
    clickMenu('plaintext');
    expect(document.querySelector('.code-block-menu')).toBeNull();
    expect(noteText(editor)).toBe('para\n\n```\nprint(1)\n```\n');
    expect(wraps()[0].querySelector('.code-block-chip')!.textContent).toBe('plaintext');
  });

  test('choosing a language turns a diagram into code, and back by the fence word only', () => {
    open('```mermaid\ngraph TD\n```\n');
    click(wraps()[0].querySelector('.code-block-chip'));
    clickMenu('Set syntax highlighting');
    expect(menuItems()).not.toContain('mermaid');
    clickMenu('yaml');
    expect(noteText(editor)).toBe('```yaml\ngraph TD\n```\n');
    expect(wraps()[0].querySelector('.mermaid-details')).toBeNull();
  });

  test('Select block selects the whole text of the block', () => {
    open('before\n\n```sh\necho 1\necho 2\n```\n');
    click(wraps()[0].querySelector('.code-block-chip'));
    clickMenu('Select block');
    const { from, to } = editor.state.selection;
    expect(editor.state.doc.textBetween(from, to, '\n')).toBe('echo 1\necho 2');
  });
});

describe('collapse', () => {
  test('the toggle collapses its block through the fold extension and follows the fold state', () => {
    open('x\n\n```ts\na\nb\n```\n\n```ts\none line\n```\n');
    const [multi, single] = wraps();
    expect(single.querySelector<HTMLButtonElement>('.code-block-toggle')!.hidden).toBe(true);
    const toggle = multi.querySelector<HTMLButtonElement>('.code-block-toggle')!;
    expect([toggle.hidden, toggle.getAttribute('aria-label'), toggle.getAttribute('aria-expanded')]).toEqual([
      false,
      'Collapse block',
      'true',
    ]);
    click(toggle);
    expect([...codeFoldKey.getState(editor.state)!.collapsed]).toEqual([3]);
    expect([toggle.getAttribute('aria-label'), toggle.getAttribute('aria-expanded')]).toEqual([
      'Expand block',
      'false',
    ]);
    click(multi.querySelector('.code-block-chip'));
    expect(menuItems()).toEqual(['Select block', 'Copy code', 'Expand block', 'Set syntax highlighting']);
    clickMenu('Expand block');
    expect(toggle.getAttribute('aria-label')).toBe('Collapse block');
    expect(noteText(editor)).toBe('x\n\n```ts\na\nb\n```\n\n```ts\none line\n```\n');
  });
});

describe('highlighting in the editor', () => {
  const tokens = () => [...wraps()[0].querySelectorAll('.shiki')].map((s) => s.textContent);
  const settle = async () => {
    await loadGrammar('typescript');
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 5));
  };

  test('typing outside the code moves its tokens; typing inside colours the new text', async () => {
    open('intro\n\n```ts\nconst a = 1;\n```\n');
    await settle();
    const before = tokens();
    expect(before).toEqual(['const', ' ', 'a', ' ', '=', ' ', '1', ';']);
    typeAfter(editor, 'intro', ' and more');
    editor.commands.insertContentAt(0, { type: 'paragraph', content: [{ type: 'text', text: 'first' }] });
    expect(tokens()).toEqual(before);
    typeAfter(editor, '1;', ' // note');
    await settle();
    expect(tokens().join('')).toBe('const a = 1; // note');
    expect(tokens().at(-1)).toBe('// note');
    const styles = [...wraps()[0].querySelectorAll<HTMLElement>('.shiki')].map((s) => s.getAttribute('style'));
    expect(styles.at(-1)).not.toBe(styles[0]);
    expect(noteText(editor)).toBe('first\n\nintro and more\n\n```ts\nconst a = 1; // note\n```\n');
  });
});

describe('saving', () => {
  test('highlighted blocks, diagrams and an opened menu leave the note as written', async () => {
    const text = '~~~TS\nconst a = 1;\n~~~\n\n```mermaid\ngraph TD\n  A-->B\n```\n\n    indented\n\n```foo\nx\n```\n';
    open(text);
    await loadGrammar('typescript');
    await new Promise((r) => setTimeout(r, 20));
    expect(host().querySelector('.code-block-wrap .shiki')).not.toBeNull();
    click(wraps()[0].querySelector('.code-block-chip'));
    clickMenu('Set syntax highlighting');
    document
      .querySelector('.code-block-menu')!
      .dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(noteText(editor)).toBe(text);
  });
});
