// Two "+" bars beside the table under the pointer: one under it adds a row,
// one to its right adds a column.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { addColumnAfter, addRowAfter } from '@tiptap/pm/tables';
import { t } from '../../../texts';
import { placeAt } from './imageExtras';
import './blockTools.css';

// How far around a table the pointer may stray and keep its buttons: the
// buttons lie right of it and under it.
const SLACK = { left: 4, top: 4, right: 24, bottom: 24 };

class TableButtons {
  private readonly row: HTMLButtonElement;
  private readonly column: HTMLButtonElement;
  private readonly scroller: HTMLElement;
  private table: HTMLTableElement | null = null;
  private frame = 0;

  constructor(private readonly view: EditorView) {
    const host = view.dom.parentElement ?? view.dom;
    this.row = this.button('table-add table-add-row', t('table.addRow'), 'row');
    this.column = this.button('table-add table-add-column', t('table.addColumn'), 'column');
    host.append(this.row, this.column);
    this.scroller = (host.closest('.page-scroll') as HTMLElement | null) ?? host;
    this.scroller.addEventListener('pointermove', this.onMove);
    this.scroller.addEventListener('pointerleave', this.onLeave);
  }

  private button(className: string, label: string, what: 'row' | 'column'): HTMLButtonElement {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = className;
    b.textContent = '+';
    b.tabIndex = -1;
    b.dataset.shown = 'false';
    b.setAttribute('aria-label', label);
    b.title = label;
    b.addEventListener('mousedown', (e) => {
      e.preventDefault();
      this.add(what);
    });
    return b;
  }

  private readonly onMove = (e: PointerEvent) => {
    const target = e.target as Element | null;
    if (target === this.row || target === this.column) return;
    const table = target?.closest?.('table') as HTMLTableElement | null;
    if (table && this.view.dom.contains(table)) {
      this.table = table;
    } else if (this.table) {
      const b = this.table.getBoundingClientRect();
      const inside =
        e.clientX >= b.left - SLACK.left &&
        e.clientX <= b.right + SLACK.right &&
        e.clientY >= b.top - SLACK.top &&
        e.clientY <= b.bottom + SLACK.bottom;
      if (!inside) this.table = null;
    }
    this.place();
  };

  private readonly onLeave = () => {
    this.table = null;
    this.place();
  };

  place() {
    if (this.table && !this.view.dom.contains(this.table)) this.table = null;
    const shown = !!this.table && this.view.editable;
    // Written only when it changes: a write of the same value is still a mutation to restyle.
    for (const b of [this.row, this.column]) if (b.dataset.shown !== String(shown)) b.dataset.shown = String(shown);
    const pane = this.view.dom.closest('[data-pane]') as HTMLElement | null;
    if (pane) {
      if (shown && pane.dataset.tableHot !== 'true') pane.dataset.tableHot = 'true';
      else if (!shown && pane.dataset.tableHot !== undefined) delete pane.dataset.tableHot;
    }
    if (!shown || !this.table) return;
    const b = this.table.getBoundingClientRect();
    const { left, top } = placeAt(this.row, b.left, b.top);
    Object.assign(this.row.style, {
      left: `${left}px`,
      top: `${top + b.height + 4}px`,
      width: `${b.width}px`,
      height: '14px',
    });
    Object.assign(this.column.style, {
      left: `${left + b.width + 4}px`,
      top: `${top}px`,
      width: '14px',
      height: `${b.height}px`,
    });
  }

  /** The caret into the bottom-right (row) or top-right (column) cell, then the row or column after the last. */
  private add(what: 'row' | 'column') {
    const table = this.table;
    if (!table || !this.view.editable) return;
    const rows = table.querySelectorAll('tr');
    const tr = what === 'row' ? rows[rows.length - 1] : rows[0];
    const cell = tr?.lastElementChild;
    if (!cell) return;
    const pos = this.view.posAtDOM(cell, 0);
    const { state } = this.view;
    this.view.dispatch(state.tr.setSelection(TextSelection.near(state.doc.resolve(pos))));
    (what === 'row' ? addRowAfter : addColumnAfter)(this.view.state, this.view.dispatch);
    this.view.focus();
  }

  // After an edit the bars follow their table in the next frame: a read of
  // its box right after the editor wrote the keystroke would force a layout.
  // Nothing to follow while no table is under the pointer.
  update() {
    if (!this.table || this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.place();
    });
  }

  destroy() {
    cancelAnimationFrame(this.frame);
    this.scroller.removeEventListener('pointermove', this.onMove);
    this.scroller.removeEventListener('pointerleave', this.onLeave);
    const pane = this.view.dom.closest('[data-pane]') as HTMLElement | null;
    if (pane) delete pane.dataset.tableHot;
    this.row.remove();
    this.column.remove();
  }
}

export const TableHandles = Extension.create({
  name: 'tableHandles',

  addProseMirrorPlugins() {
    return [new Plugin({ key: new PluginKey('tableHandles'), view: (view) => new TableButtons(view) })];
  },
});
