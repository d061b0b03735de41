// The "/" block menu and the "@" date menu at the caret. Keys are caught
// before the editor while the menu is drawn; picking deletes the trigger
// and runs the item.
import type { Editor } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useLanguage } from '../../../texts';
import type { PickerRequest } from './NoteLinkPicker';
import { blockItems, dateItems, filterItems, findTrigger, type MenuItem, type Trigger } from './slashMenu';

const MENU_HEIGHT = 288;

function place(editor: Editor, trigger: Trigger): { top: number; left: number; above: number | null } {
  const caret = editor.view.coordsAtPos(trigger.to);
  const below = window.innerHeight - caret.bottom > MENU_HEIGHT + 16;
  const top = below ? caret.bottom + 6 : Math.max(12, caret.top - MENU_HEIGHT - 6);
  const left = Math.min(Math.max(caret.left, 12), window.innerWidth - 352);
  // Opened above the caret, a shorter panel still ends next to it.
  return { top, left, above: below ? null : caret.top - 6 };
}

const noop = () => {};

export function BlockMenu({
  editor,
  onLinkToNote,
}: {
  editor: Editor;
  onLinkToNote?: (request: PickerRequest) => void;
}) {
  // Drawn again when the language changes, so the labels follow it.
  useLanguage((s) => s.language);
  const [trigger, setTrigger] = useState<Trigger | null>(null);
  const [selected, setSelected] = useState(0);
  const list = useRef<HTMLDivElement | null>(null);

  // A menu closed with Escape stays closed for that trigger: every later
  // transaction (even a caret move) would otherwise find it again.
  const dismissed = useRef<{ kind: Trigger['kind']; from: number } | null>(null);

  useEffect(() => {
    const update = (props?: { transaction?: Transaction }) => {
      const tr = props?.transaction;
      if (dismissed.current && tr?.docChanged) {
        dismissed.current = { ...dismissed.current, from: tr.mapping.map(dismissed.current.from) };
      }
      let next = editor.isFocused || editor.view.hasFocus() ? findTrigger(editor.state) : null;
      const d = dismissed.current;
      if (next && d && next.kind === d.kind && next.from === d.from) next = null;
      else if (!next || (d && next.from !== d.from)) dismissed.current = null;
      setTrigger((old) => {
        if (old?.query !== next?.query || old?.kind !== next?.kind) setSelected(0);
        return next;
      });
    };
    editor.on('transaction', update);
    editor.on('blur', update);
    return () => {
      editor.off('transaction', update);
      editor.off('blur', update);
    };
  }, [editor]);

  // A few dozen items, filtered on every render: cheap next to the render itself.
  const items = !trigger
    ? []
    : filterItems(
        trigger.kind === 'block' ? blockItems({ linkToNote: onLinkToNote ? noop : undefined }) : dateItems(),
        trigger.query,
      );

  const pick = (item: MenuItem) => {
    if (!trigger) return;
    if (item.keepsTrigger) {
      // The picker replaces the trigger text once a note is chosen.
      onLinkToNote?.({ from: trigger.from, to: trigger.to, ...place(editor, trigger) });
      setTrigger(null);
      return;
    }
    editor.chain().focus().deleteRange({ from: trigger.from, to: trigger.to }).run();
    item.run(editor);
    setTrigger(null);
  };

  const shown = trigger && items.length > 0;
  const state = useRef({ items, selected, shown, pick, trigger });
  state.current = { items, selected, shown, pick, trigger };

  // Keys before the editor: on the editor's parent, in the capture phase.
  useEffect(() => {
    const host = editor.view.dom.parentElement;
    if (!host) return;
    const onKey = (ev: KeyboardEvent) => {
      const s = state.current;
      if (!s.shown) return;
      const n = s.items.length;
      if (ev.key === 'ArrowDown') setSelected((i) => (i + 1) % n);
      else if (ev.key === 'ArrowUp') setSelected((i) => (i - 1 + n) % n);
      else if (ev.key === 'Enter' || ev.key === 'Tab') s.pick(s.items[Math.min(s.selected, n - 1)]);
      else if (ev.key === 'Escape') {
        dismissed.current = s.trigger ? { kind: s.trigger.kind, from: s.trigger.from } : null;
        setTrigger(null);
      } else return;
      ev.preventDefault();
      ev.stopPropagation();
    };
    host.addEventListener('keydown', onKey, true);
    return () => host.removeEventListener('keydown', onKey, true);
  }, [editor]);

  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selected, shown]);

  // The trigger's text is drawn as part of the open menu.
  const from = shown ? trigger.from : null;
  const to = shown ? trigger.to : null;
  useEffect(() => {
    if (editor.isDestroyed) return;
    editor.commands.setSlashRange(from !== null && to !== null ? { from, to } : null);
  }, [editor, from, to]);
  useEffect(() => () => void (!editor.isDestroyed && editor.commands.setSlashRange(null)), [editor]);

  if (!shown) return null;
  const { top, left } = place(editor, trigger);
  return createPortal(
    <div
      ref={list}
      role="listbox"
      data-testid={trigger.kind === 'block' ? 'block-menu' : 'date-menu'}
      className="block-menu fixed z-50 max-h-[280px] w-[340px] overflow-y-auto rounded-lg border border-line bg-menu p-1 shadow-lg"
      style={{ top, left }}
    >
      {items.map((item, i) => (
        <div
          key={item.id}
          role="option"
          aria-selected={i === selected}
          className={`flex h-8 cursor-pointer items-center justify-between rounded-md px-2.5 text-[13px] text-ink ${i === selected ? 'bg-hover' : ''}`}
          onMouseEnter={() => setSelected(i)}
          onMouseDown={(ev) => {
            ev.preventDefault();
            pick(item);
          }}
        >
          <span className="truncate">{item.label}</span>
          {item.hint && <span className="ml-3 shrink-0 font-mono text-[11.5px] text-faint">{item.hint}</span>}
        </div>
      ))}
    </div>,
    document.body,
  );
}
