// @vitest-environment happy-dom
// Formulas: rendering with KaTeX (trust off, errors as text) and the edit
// field; what is saved after an edit.
import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, test } from 'vitest';
import { loadKatex } from './mathView';
import { noteText } from '../markdown/noteText';
import { testEditor } from '../testing';

// KaTeX refuses to draw in a page without a doctype, which the test page lacks.
Object.defineProperty(document, 'compatMode', { configurable: true, value: 'CSS1Compat' });

let editor: Editor;
const nodes = () => [...(editor.view.dom as HTMLElement).querySelectorAll<HTMLElement>('.tiptap-mathematics-render')];

async function open(text: string) {
  editor = testEditor(text);
  document.body.append(editor.view.dom);
  await loadKatex();
  await new Promise((r) => setTimeout(r, 0));
}

/** Opens a formula's field and puts `text` in it. */
function edit(node: HTMLElement, text: string): HTMLTextAreaElement {
  node.click();
  const field = node.querySelector('textarea')!;
  field.value = text;
  return field;
}

function key(field: HTMLElement, k: string, shiftKey = false) {
  const e = new KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true });
  field.dispatchEvent(e);
  return e;
}

afterEach(() => {
  editor?.destroy();
  document.body.replaceChildren();
});

describe('rendering', () => {
  test('inline and display formulas carry their TeX and are drawn by KaTeX', async () => {
    await open('a $x^2$ b\n\n$$\n\\frac{1}{2}\n$$\n');
    const [inline, display] = nodes();
    expect([inline.tagName, inline.dataset.type, inline.dataset.latex, inline.className]).toEqual([
      'SPAN',
      'inline-math',
      'x^2',
      'tiptap-mathematics-render math-editable',
    ]);
    expect([display.tagName, display.dataset.type, display.dataset.latex]).toEqual([
      'DIV',
      'block-math',
      '\\frac{1}{2}',
    ]);
    expect(inline.querySelector('.inline-math-inner .katex')).not.toBeNull();
    expect(display.querySelector('.block-math-inner .katex-display')).not.toBeNull();
    const field = inline.querySelector<HTMLTextAreaElement>('textarea.math-source-editor')!;
    expect([field.getAttribute('rows'), field.spellcheck]).toEqual(['1', false]);
    expect(display.querySelector('textarea')!.getAttribute('rows')).toBe('3');
  });

  test('malformed TeX is drawn by KaTeX as its error, in the text colour', async () => {
    await open('$\\frac{1$\n');
    const error = nodes()[0].querySelector('.katex-error')!;
    expect(error.textContent).toBe('\\frac{1');
    expect((error as HTMLElement).style.color).toBe('currentcolor');
  });

  test('only dollars that hug their TeX, with no digit after the closing one, are formulas', async () => {
    await open('costs $5 and $6\n\n$x$5\n\n\\$y$\n\n$ a$ and $b $\n\n$a$, ($b$) and $c$.\n');
    expect(nodes().map((n) => n.dataset.latex)).toEqual(['a', 'b', 'c']);
  });

  test('with trust off a formula cannot make links or set classes', async () => {
    await open('$\\href{javascript:alert(1)}{x}$ and $\\htmlClass{evil}{y}$\n');
    const [href, cls] = nodes();
    expect(href.querySelector('a')).toBeNull();
    expect(cls.querySelector('.evil')).toBeNull();
  });
});

describe('editing', () => {
  test('a click opens the field with the TeX; Enter commits the trimmed text', async () => {
    await open('a $x^2$ b\n');
    const node = nodes()[0];
    node.click();
    const field = node.querySelector('textarea')!;
    expect(node.classList.contains('math-editing')).toBe(true);
    expect([field.value, field.selectionStart]).toEqual(['x^2', 3]);
    field.value = '  y_1 ';
    expect(key(field, 'Enter').defaultPrevented).toBe(true);
    expect(noteText(editor)).toBe('a $y_1$ b\n');
    expect(nodes()[0].classList.contains('math-editing')).toBe(false);
  });

  test('Escape leaves the TeX as it was; leaving the field commits', async () => {
    await open('$a$ and $b$\n');
    const [first, second] = nodes();
    key(edit(first, 'changed'), 'Escape');
    expect(noteText(editor)).toBe('$a$ and $b$\n');
    edit(second, 'c').dispatchEvent(new FocusEvent('blur'));
    expect(noteText(editor)).toBe('$a$ and $c$\n');
  });

  test('Shift+Enter commits display maths but not inline maths', async () => {
    await open('$a$\n\n$$\nb\n$$\n');
    const [inline, display] = nodes();
    const f1 = edit(inline, 'a2');
    key(f1, 'Enter', true);
    expect(inline.classList.contains('math-editing')).toBe(true);
    key(f1, 'Escape');
    key(edit(display, 'b2'), 'Enter', true);
    expect(noteText(editor)).toBe('$a$\n\n$$\nb2\n$$\n');
  });

  test('keys typed in the field never reach the editor', async () => {
    await open('$a$\n');
    nodes()[0].click();
    const field = nodes()[0].querySelector('textarea')!;
    let reached = false;
    editor.view.dom.addEventListener('keydown', () => (reached = true));
    key(field, 'Backspace');
    expect(reached).toBe(false);
  });

  test('committing the same TeX keeps the formula as written', async () => {
    await open('$$ y $$\n\ntext $x$ here\n');
    for (const node of nodes()) {
      node.click();
      key(node.querySelector('textarea')!, 'Enter');
    }
    expect(noteText(editor)).toBe('$$ y $$\n\ntext $x$ here\n');
  });

  test('an empty field keeps an inline node with empty TeX', async () => {
    await open('a $x$ b\n');
    key(edit(nodes()[0], '   '), 'Enter');
    let latex: string | null = null;
    editor.state.doc.descendants((n) => {
      if (n.type.name === 'inlineMath') latex = n.attrs.latex;
    });
    expect(latex).toBe('');
  });

  test('a formula typed in place becomes a node, and one made empty opens its field', async () => {
    await open('');
    editor.chain().focus().insertContent('costs $5 and $').run();
    expect(nodes()).toHaveLength(0);
    editor
      .chain()
      .focus()
      .insertContent({ type: 'inlineMath', attrs: { latex: '' } })
      .run();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    expect(nodes()[0].classList.contains('math-editing')).toBe(true);
  });
});
