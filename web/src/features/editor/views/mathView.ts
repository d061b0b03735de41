// How a formula is drawn and edited: KaTeX renders it (loaded the first time
// a note shows one, with trust off, so no TeX command can add links, classes
// or styles of its own); a click opens a small source field in its place.
import type { Editor, NodeViewRendererProps } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { NodeView } from '@tiptap/pm/view';
import { SliceQueue } from './slices';

type Katex = typeof import('katex').default;

let katex: Promise<Katex> | null = null;
let katexReady: Katex | null = null;

export function katexRequested(): boolean {
  return katex !== null;
}

export function loadKatex(): Promise<Katex> {
  katex ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(([m]) => {
    katexReady = m.default;
    return m.default;
  });
  return katex;
}

const OPTIONS = { throwOnError: false, errorColor: 'currentColor', trust: false } as const;

// A note with hundreds of formulas is typeset a slice at a time, top first.
const typesetting = new SliceQueue();

/** Renders TeX into an element; false when KaTeX threw (the element then shows the TeX as text). */
export function renderTex(lib: Katex, tex: string, into: HTMLElement, display: boolean): boolean {
  try {
    lib.render(tex, into, { ...OPTIONS, displayMode: display });
    return true;
  } catch {
    into.textContent = tex;
    return false;
  }
}

export class MathView implements NodeView {
  readonly dom: HTMLElement;
  private readonly inner: HTMLElement;
  private readonly field: HTMLTextAreaElement;
  private node: PMNode;
  private readonly display: boolean;
  private readonly editor: Editor;
  private readonly getPos: () => number | undefined;
  private editing = false;
  private closing = false;
  private destroyed = false;
  /** Drops the typesetting still queued for this formula. */
  private cancel: () => void = () => {};

  constructor(props: NodeViewRendererProps) {
    this.editor = props.editor;
    this.getPos = props.getPos as () => number | undefined;
    this.node = props.node;
    this.display = this.node.type.name === 'blockMath';
    const kind = this.display ? 'block' : 'inline';
    this.dom = document.createElement(this.display ? 'div' : 'span');
    this.dom.className = 'tiptap-mathematics-render math-editable';
    this.dom.dataset.type = `${kind}-math`;
    this.inner = document.createElement(this.display ? 'div' : 'span');
    this.inner.className = `${kind}-math-inner`;
    this.field = document.createElement('textarea');
    this.field.className = 'math-source-editor';
    this.field.spellcheck = false;
    this.field.rows = this.display ? 3 : 1;
    this.field.setAttribute('autocapitalize', 'off');
    this.field.setAttribute('autocorrect', 'off');
    this.dom.append(this.inner, this.field);

    this.dom.addEventListener('click', (e) => {
      if (this.editing || !this.editor.isEditable || this.field.contains(e.target as Node)) return;
      e.preventDefault();
      this.open();
    });
    // Keys typed in the field are the field's, never the editor's.
    this.field.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Escape') {
        e.preventDefault();
        this.close(false);
      } else if (e.key === 'Enter' && (!e.shiftKey || this.display)) {
        e.preventDefault();
        this.close(true);
      } else if (e.key === 'Enter') {
        e.preventDefault();
      }
    });
    this.field.addEventListener('blur', () => this.close(true));
    this.render();
    // After the frame in which the editor takes the focus back from a command that made the node.
    if (!this.node.attrs.latex && this.editor.isEditable)
      requestAnimationFrame(() => this.dom.isConnected && this.open());
  }

  private get latex(): string {
    return String(this.node.attrs.latex ?? '');
  }

  private render() {
    const tex = this.latex;
    const kind = this.display ? 'block' : 'inline';
    this.dom.dataset.latex = tex;
    this.cancel();
    const draw = (lib: Katex) => {
      this.cancel = typesetting.run(() => {
        if (this.latex !== tex || this.editing || this.destroyed) return;
        this.inner.classList.remove('math-pending');
        this.dom.classList.toggle(`${kind}-math-error`, !renderTex(lib, tex, this.inner, this.display));
      });
    };
    // Until KaTeX has drawn it the TeX stands as text.
    if (!this.dom.querySelector('.katex') || !katexReady) {
      this.inner.textContent = tex;
      this.inner.classList.add('math-pending');
    }
    if (katexReady) {
      draw(katexReady);
      return;
    }
    void loadKatex().then(draw, () => this.inner.classList.remove('math-pending'));
  }

  private open() {
    this.editing = true;
    this.dom.classList.add('math-editing');
    this.field.value = this.latex;
    this.field.focus();
    const end = this.field.value.length;
    this.field.setSelectionRange(end, end);
  }

  private close(commit: boolean) {
    if (!this.editing || this.closing) return;
    this.closing = true;
    const latex = this.field.value.trim();
    this.editing = false;
    this.dom.classList.remove('math-editing');
    const pos = this.editor.isDestroyed ? undefined : this.getPos();
    if (commit && latex !== this.latex && typeof pos === 'number') {
      // An unchanged formula keeps its node, so the note keeps its text as written.
      this.editor.view.dispatch(this.editor.state.tr.setNodeMarkup(pos, undefined, { ...this.node.attrs, latex }));
    } else {
      this.render();
    }
    if (!this.editor.isDestroyed && this.field.ownerDocument.activeElement === this.field) this.editor.commands.focus();
    this.closing = false;
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    // While the field is open, the formula being typed wins over changes from outside.
    if (this.editing) return true;
    const changed = node.attrs.latex !== this.node.attrs.latex;
    this.node = node;
    if (changed) this.render();
    return true;
  }

  stopEvent(event: Event): boolean {
    return this.field.contains(event.target as Node);
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy() {
    this.editing = false;
    this.destroyed = true;
    this.cancel();
  }
}

export function mathView(props: NodeViewRendererProps): NodeView {
  return new MathView(props);
}
