// The menu over a selection: marks on a press (the editor keeps the focus),
// a link field (a value without a scheme is taken as a web address) and,
// when the app offers it, "Create task" from the selected text.
import {
  IconBold,
  IconCode,
  IconItalic,
  IconLink,
  IconSquareCheck,
  IconStrikethrough,
  IconUnderline,
} from '@tabler/icons-react';
import type { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { BubbleMenu } from '@tiptap/react/menus';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Tooltip } from '../../../components/Tooltip';
import { useT, type TextKey } from '../../../texts';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

// The same objects on every render: the menu re-sends its options to the
// editor, with a transaction, whenever one of them is new.
const MENU_OPTIONS = { placement: 'top', offset: 8 } as const;
const menuShown = ({ state }: { state: Editor['state'] }) =>
  !state.selection.empty && !(state.selection instanceof NodeSelection && state.selection.node.type.name === 'image');

/** The href a typed link value stands for ("" removes the link). */
export function linkValue(text: string): string {
  const v = text.trim();
  if (!v) return '';
  if (v.startsWith('//')) return `https:${v}`;
  return SCHEME.test(v) ? v : `https://${v}`;
}

/** Sets (or with "" removes) the link over the selection, widened to the whole link it touches. */
export function applyLink(editor: Editor, text: string): boolean {
  const href = linkValue(text);
  const chain = editor.chain().focus().extendMarkRange('link');
  return href ? chain.setLink({ href }).run() : chain.unsetLink().run();
}

type MarkName = 'bold' | 'italic' | 'underline' | 'strike' | 'code';

const MARKS: { mark: MarkName; label: TextKey; icon: ReactNode }[] = [
  { mark: 'bold', label: 'editor.bold', icon: <IconBold size={15} stroke={2} /> },
  { mark: 'italic', label: 'editor.italic', icon: <IconItalic size={15} stroke={2} /> },
  { mark: 'underline', label: 'editor.underline', icon: <IconUnderline size={15} stroke={2} /> },
  { mark: 'strike', label: 'editor.strikethrough', icon: <IconStrikethrough size={15} stroke={2} /> },
  { mark: 'code', label: 'editor.code', icon: <IconCode size={15} stroke={2} /> },
];

export function SelectionMenu({
  editor,
  onCreateTask,
}: {
  editor: Editor;
  /** "Create task" from the selected text, with the place under the button; no button without it. */
  onCreateTask?: (text: string, at: { x: number; y: number }) => void;
}) {
  const t = useT();
  const [linking, setLinking] = useState(false);
  const [value, setValue] = useState('');
  const field = useRef<HTMLInputElement | null>(null);
  const [, redraw] = useState(0);

  // Marks drawn as active follow the selection; a selection change leaves the link field.
  useEffect(() => {
    // Only while the menu can be shown (and once as it goes): a keystroke
    // with an empty selection draws nothing here.
    let shown = false;
    const update = () => {
      const now = !editor.state.selection.empty;
      if (now || shown) redraw((n) => n + 1);
      shown = now;
    };
    const moved = () => setLinking(false);
    editor.on('transaction', update);
    editor.on('selectionUpdate', moved);
    return () => {
      editor.off('transaction', update);
      editor.off('selectionUpdate', moved);
    };
  }, [editor]);

  useEffect(() => {
    if (linking) field.current?.focus();
  }, [linking]);

  const toggle = (mark: MarkName) => {
    const chain = editor.chain().focus();
    if (mark === 'bold') chain.toggleBold();
    else if (mark === 'italic') chain.toggleItalic();
    else if (mark === 'underline') chain.toggleUnderline();
    else if (mark === 'strike') chain.toggleStrike();
    else chain.toggleCode();
    chain.run();
  };

  const set = () => {
    applyLink(editor, value);
    setLinking(false);
  };

  const capture = (button: HTMLElement) => {
    if (!onCreateTask) return;
    const { from, to } = editor.state.selection;
    const at = button.getBoundingClientRect();
    onCreateTask(editor.state.doc.textBetween(from, to, ' ', ' '), { x: at.left, y: at.bottom + 4 });
  };

  return (
    <BubbleMenu
      editor={editor}
      pluginKey="selection-menu"
      options={MENU_OPTIONS}
      shouldShow={menuShown}
      className="selection-menu z-40 flex items-center gap-0.5 rounded-lg border border-line bg-menu p-1 shadow-lg"
      data-testid="selection-menu"
    >
      {linking ? (
        <div className="flex items-center gap-1">
          <input
            ref={field}
            value={value}
            placeholder={t('editor.pasteLink')}
            className="h-7 w-[200px] rounded-md border border-line bg-bg px-2 text-[12.5px] text-ink outline-none focus:border-muted"
            onChange={(ev) => setValue(ev.target.value)}
            onBlur={() => setLinking(false)}
            onKeyDown={(ev) => {
              if (ev.key === 'Enter') {
                ev.preventDefault();
                set();
              } else if (ev.key === 'Escape') {
                ev.preventDefault();
                setLinking(false);
                editor.commands.focus();
              }
            }}
          />
          <button
            type="button"
            className="h-7 rounded-md px-2 text-[12.5px] font-medium text-ink hover:bg-hover"
            onMouseDown={(ev) => {
              ev.preventDefault();
              set();
            }}
          >
            {t('editor.setLink')}
          </button>
        </div>
      ) : (
        <>
          {MARKS.map(({ mark, label, icon }) => (
            <MenuButton key={mark} label={t(label)} active={editor.isActive(mark)} onPress={() => toggle(mark)}>
              {icon}
            </MenuButton>
          ))}
          <span className="mx-0.5 h-4 w-px bg-line" />
          <MenuButton
            label={t('editor.link')}
            active={editor.isActive('link')}
            onPress={() => {
              setValue(String(editor.getAttributes('link').href ?? ''));
              setLinking(true);
            }}
          >
            <IconLink size={15} stroke={2} />
          </MenuButton>
          {onCreateTask && (
            <MenuButton label={t('projects.capture')} active={false} onPress={capture}>
              <IconSquareCheck size={15} stroke={2} />
            </MenuButton>
          )}
        </>
      )}
    </BubbleMenu>
  );
}

function MenuButton({
  label,
  active,
  onPress,
  children,
}: {
  label: string;
  active: boolean;
  onPress: (button: HTMLElement) => void;
  children: ReactNode;
}) {
  return (
    <Tooltip label={label} side="top">
      <button
        type="button"
        aria-pressed={active}
        className={`inline-flex size-7 items-center justify-center rounded-md ${active ? 'bg-invert text-invert-ink' : 'text-ink hover:bg-hover'}`}
        onMouseDown={(ev) => {
          // Acts without taking the focus from the editor.
          ev.preventDefault();
          onPress(ev.currentTarget);
        }}
      >
        {children}
      </button>
    </Tooltip>
  );
}
