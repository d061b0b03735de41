// How a code block is drawn: a toolbar that is not part of the text (fold
// toggle, language chip with its menu, copy button) above the editable
// code; a mermaid block shows its diagram and keeps the source in a
// disclosure below it. Every label is set as text.
import type { Editor, NodeViewRendererProps } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Decoration, NodeView } from '@tiptap/pm/view';
import { t } from '../../../texts';
import { LANGUAGES, isMermaid } from './languages';
import { MermaidPreview } from './mermaid';
import './codeBlocks.css';
import { strokeIcon } from './strokeIcon';

/** Transaction meta the fold extension takes: `{ collapse: position of the block }` toggles its collapse. */
export const CODE_FOLD_REQUEST = 'codeFold';

/** The fold extension marks a collapsed block with a node decoration whose spec has `codeCollapsed: true`. */
export function isCollapsed(decorations: readonly Decoration[]): boolean {
  return decorations.some((d) => (d.spec as { codeCollapsed?: boolean } | undefined)?.codeCollapsed === true);
}

const COPIED_FOR_MS = 1400;

const ICONS = {
  copy: [
    'M7 9.667a2.667 2.667 0 0 1 2.667 -2.667h8.666a2.667 2.667 0 0 1 2.667 2.667v8.666a2.667 2.667 0 0 1 -2.667 2.667h-8.666a2.667 2.667 0 0 1 -2.667 -2.667l0 -8.666',
    'M4.012 16.737a2.005 2.005 0 0 1 -1.012 -1.737v-10c0 -1.1 .9 -2 2 -2h10c.75 0 1.158 .385 1.5 1',
  ],
  check: ['M5 12l5 5l10 -10'],
  down: ['M6 9l6 6l6 -6'],
  right: ['M9 6l6 6l-6 6'],
};

const icon = (name: keyof typeof ICONS): SVGSVGElement => strokeIcon(ICONS[name], 14);

function button(className: string, label: string): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = className;
  b.tabIndex = 0;
  setLabel(b, label);
  // The editor keeps its selection and focus when a toolbar button is pressed.
  b.addEventListener('mousedown', (e) => e.preventDefault());
  return b;
}

function setLabel(el: HTMLElement, label: string) {
  el.setAttribute('aria-label', label);
  el.title = label;
}

/** Writes text to the clipboard; false when the page may not. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Some web views refuse the asynchronous clipboard outside a secure page.
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.cssText = 'position:fixed;opacity:0;pointer-events:none';
    document.body.append(area);
    area.select();
    let ok = false;
    try {
      ok = document.execCommand('copy');
    } catch {
      ok = false;
    }
    area.remove();
    return ok;
  }
}

interface MenuItem {
  label: string;
  checked?: boolean;
  action: () => void;
}

/** A small menu under an anchor; keys move within it, Escape or a press elsewhere closes it. */
class PopupMenu {
  readonly dom = document.createElement('div');
  private readonly onPointer = (e: PointerEvent) => {
    if (!this.dom.contains(e.target as Node) && !this.anchor.contains(e.target as Node)) this.close();
  };
  // The menu stays where it opened; once the page scrolls under it, it goes.
  private readonly onScroll = (e: Event) => {
    if (!this.dom.contains(e.target as Node)) this.close();
  };

  constructor(
    private readonly anchor: HTMLElement,
    private readonly onClose: () => void,
  ) {
    this.dom.className = 'code-block-menu';
    this.dom.setAttribute('role', 'menu');
    this.dom.addEventListener('mousedown', (e) => e.preventDefault());
    this.dom.addEventListener('keydown', (e) => this.key(e));
    document.addEventListener('pointerdown', this.onPointer, true);
    document.addEventListener('scroll', this.onScroll, true);
    document.body.append(this.dom);
  }

  show(items: MenuItem[]) {
    const rows = items.map((item) => {
      const row = document.createElement('button');
      row.type = 'button';
      row.className = 'code-block-menu-item';
      row.setAttribute('role', item.checked === undefined ? 'menuitem' : 'menuitemradio');
      if (item.checked !== undefined) row.setAttribute('aria-checked', String(item.checked));
      const mark = document.createElement('span');
      mark.className = 'code-block-menu-check';
      if (item.checked) mark.append(icon('check'));
      const text = document.createElement('span');
      text.textContent = item.label;
      row.append(mark, text);
      row.addEventListener('click', () => item.action());
      row.addEventListener('mousemove', () => row.focus({ preventScroll: true }));
      return row;
    });
    this.dom.replaceChildren(...rows);
    const rect = this.anchor.getBoundingClientRect();
    const top = Math.round(rect.bottom + 4);
    this.dom.style.top = `${top}px`;
    this.dom.style.left = `${Math.round(rect.left)}px`;
    // Never past the window's bottom: the list scrolls instead.
    this.dom.style.maxHeight = `${Math.max(120, Math.min(340, window.innerHeight - top - 8))}px`;
    const current = rows.find((r) => r.getAttribute('aria-checked') === 'true');
    (current ?? rows[0])?.focus({ preventScroll: true });
    // The checked word in view, scrolling the list only (the page must not move under the menu).
    if (current) this.dom.scrollTop = Math.max(0, current.offsetTop - this.dom.clientHeight / 2);
  }

  private key(e: KeyboardEvent) {
    const rows = [...this.dom.querySelectorAll<HTMLButtonElement>('.code-block-menu-item')];
    const at = rows.indexOf(document.activeElement as HTMLButtonElement);
    const move = (to: number) => {
      const row = rows[(to + rows.length) % rows.length];
      if (!row) return;
      row.focus({ preventScroll: true });
      const menu = this.dom;
      if (row.offsetTop < menu.scrollTop) menu.scrollTop = row.offsetTop;
      else if (row.offsetTop + row.offsetHeight > menu.scrollTop + menu.clientHeight)
        menu.scrollTop = row.offsetTop + row.offsetHeight - menu.clientHeight;
    };
    if (e.key === 'ArrowDown') move(at + 1);
    else if (e.key === 'ArrowUp') move(at < 0 ? -1 : at - 1);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(rows.length - 1);
    else if (e.key === 'Escape' || e.key === 'Tab') {
      this.close();
      this.anchor.focus();
    } else return;
    e.preventDefault();
    e.stopPropagation();
  }

  close() {
    document.removeEventListener('pointerdown', this.onPointer, true);
    document.removeEventListener('scroll', this.onScroll, true);
    this.dom.remove();
    this.onClose();
  }
}

export class CodeBlockView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private node: PMNode;
  private readonly editor: Editor;
  private readonly getPos: () => number | undefined;
  private readonly mermaid: boolean;
  private readonly toolbar: HTMLElement;
  private readonly toggle: HTMLButtonElement;
  private readonly chip: HTMLButtonElement;
  private readonly copy: HTMLButtonElement;
  private readonly details: HTMLDetailsElement | null = null;
  private readonly preview: MermaidPreview | null = null;
  private collapsed: boolean;
  private copiedTimer: ReturnType<typeof setTimeout> | null = null;
  private menu: PopupMenu | null = null;

  constructor(props: NodeViewRendererProps) {
    this.node = props.node;
    this.editor = props.editor;
    this.getPos = props.getPos as () => number | undefined;
    this.mermaid = isMermaid(this.node.attrs.language);
    this.collapsed = isCollapsed(props.decorations as readonly Decoration[]);

    this.dom = document.createElement('div');
    this.dom.className = 'code-block-wrap';
    this.toolbar = document.createElement('div');
    this.toolbar.className = 'code-block-toolbar';
    this.toolbar.contentEditable = 'false';
    const left = document.createElement('div');
    left.className = 'code-block-toolbar-side';
    const right = document.createElement('div');
    right.className = 'code-block-toolbar-side';

    this.toggle = button('code-block-toggle', t('code.collapse'));
    this.toggle.addEventListener('click', () => this.requestCollapse());
    this.chip = button('code-block-language code-block-chip', '');
    this.chip.removeAttribute('aria-label');
    this.chip.setAttribute('aria-haspopup', 'menu');
    this.chip.addEventListener('click', () => (this.menu ? this.closeMenu() : this.openMenu()));
    this.copy = button('code-block-copy', t('editor.copyCode'));
    this.copy.addEventListener('click', () => void this.copyCode());
    left.append(this.toggle, this.chip);
    right.append(this.copy);
    this.toolbar.append(left, right);

    const pre = document.createElement('pre');
    this.contentDOM = document.createElement('code');
    pre.append(this.contentDOM);
    if (this.mermaid) {
      this.preview = new MermaidPreview(this.node.textContent);
      this.details = document.createElement('details');
      this.details.className = 'mermaid-details';
      const summary = document.createElement('summary');
      summary.contentEditable = 'false';
      summary.append(this.preview.dom);
      // Inside an editable page the browser does not open a disclosure by itself.
      const details = this.details;
      summary.addEventListener('click', (e) => {
        e.preventDefault();
        details.open = !details.open;
      });
      summary.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        details.open = !details.open;
      });
      this.details.append(summary, pre);
      this.dom.append(this.toolbar, this.details);
    } else {
      this.dom.append(this.toolbar, pre);
    }
    this.showCopy(false);
    this.refresh();
  }

  private get foldable(): boolean {
    return (
      !this.mermaid &&
      this.node.textContent.includes('\n') &&
      this.editor.extensionManager.extensions.some((e) => e.name === 'codeFold')
    );
  }

  private refresh() {
    const language = this.node.attrs.language as string | null;
    this.dom.dataset.language = language ?? '';
    this.chip.textContent = language || 'plaintext';
    // The chip's name is the language it shows; the tooltip says what it does.
    this.chip.title = t('code.setLanguage');
    this.toggle.hidden = !this.foldable;
    this.toggle.replaceChildren(icon(this.collapsed ? 'right' : 'down'));
    this.toggle.setAttribute('aria-expanded', String(!this.collapsed));
    setLabel(this.toggle, t(this.collapsed ? 'code.expand' : 'code.collapse'));
  }

  private showCopy(copied: boolean) {
    const label = document.createElement('span');
    label.textContent = t(copied ? 'common.copied' : 'common.copy');
    this.copy.replaceChildren(icon(copied ? 'check' : 'copy'), label);
    this.copy.classList.toggle('is-copied', copied);
    setLabel(this.copy, t(copied ? 'common.copied' : 'editor.copyCode'));
  }

  private async copyCode() {
    if (!(await copyText(this.node.textContent))) return;
    this.showCopy(true);
    if (this.copiedTimer) clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => {
      this.copiedTimer = null;
      this.showCopy(false);
    }, COPIED_FOR_MS);
  }

  private requestCollapse() {
    const pos = this.getPos();
    if (pos === undefined) return;
    this.editor.view.dispatch(this.editor.state.tr.setMeta(CODE_FOLD_REQUEST, { collapse: pos }));
  }

  private selectBlock() {
    const pos = this.getPos();
    if (pos === undefined) return;
    if (this.details) this.details.open = true;
    this.editor
      .chain()
      .focus()
      .setTextSelection({ from: pos + 1, to: pos + 1 + this.node.content.size })
      .run();
  }

  private setLanguage(word: string) {
    const pos = this.getPos();
    if (pos === undefined) return;
    const language = word === 'plaintext' ? null : word;
    if (language === this.node.attrs.language) return;
    this.editor.view.dispatch(this.editor.state.tr.setNodeMarkup(pos, undefined, { ...this.node.attrs, language }));
  }

  private openMenu() {
    this.menu = new PopupMenu(this.chip, () => {
      this.menu = null;
      this.chip.setAttribute('aria-expanded', 'false');
    });
    this.chip.setAttribute('aria-expanded', 'true');
    const done = (action: () => void) => () => {
      this.closeMenu();
      action();
    };
    const items: MenuItem[] = [
      { label: t('code.selectBlock'), action: done(() => this.selectBlock()) },
      { label: t('editor.copyCode'), action: done(() => void this.copyCode()) },
    ];
    if (this.foldable) {
      items.push({
        label: t(this.collapsed ? 'code.expand' : 'code.collapse'),
        action: done(() => this.requestCollapse()),
      });
    }
    items.push({ label: t('code.setLanguage'), action: () => this.showLanguages() });
    this.menu.show(items);
  }

  private showLanguages() {
    const current = ((this.node.attrs.language as string | null) ?? 'plaintext').toLowerCase();
    this.menu?.show(
      LANGUAGES.map((word) => ({
        label: word,
        checked: word === current,
        action: () => {
          this.closeMenu();
          this.setLanguage(word);
          this.editor.commands.focus();
        },
      })),
    );
  }

  private closeMenu() {
    this.menu?.close();
  }

  update(node: PMNode, decorations: readonly Decoration[]): boolean {
    if (node.type !== this.node.type || isMermaid(node.attrs.language) !== this.mermaid) return false;
    this.node = node;
    this.collapsed = isCollapsed(decorations);
    this.refresh();
    this.preview?.setText(node.textContent);
    return true;
  }

  stopEvent(event: Event): boolean {
    const target = event.target as Node | null;
    if (!target) return false;
    return (
      this.toolbar.contains(target) ||
      (!!this.details && !this.contentDOM.contains(target) && this.details.contains(target))
    );
  }

  ignoreMutation(mutation: MutationRecord | { type: 'selection'; target: Node }): boolean {
    return !this.contentDOM.contains(mutation.target);
  }

  destroy() {
    this.closeMenu();
    this.preview?.destroy();
    if (this.copiedTimer) clearTimeout(this.copiedTimer);
  }
}

export function codeBlockView(props: NodeViewRendererProps): NodeView {
  return new CodeBlockView(props);
}
