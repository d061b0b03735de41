// The rich editor's extensions, in order. The note editor and the print view
// build the same list; options carry what differs (the vault's notes, how
// image paths are loaded, the placeholder text, how agents are shown).
import type { AnyExtension } from '@tiptap/core';
import { Markdown } from '@tiptap/markdown';
import StarterKit from '@tiptap/starter-kit';
import { Marked, type marked } from 'marked';
import { t } from '../../texts';
import { BlockPlus } from './extensions/blockPlus';
import { BrokenLinks } from './extensions/brokenLinks';
import { CalloutView } from './extensions/callouts';
import { ChangeMarks, type ChangeMarksOptions } from './extensions/changeMarks';
import { CodeFold } from './extensions/codeFold';
import { CodeBlock } from './nodes/codeBlock';
import { createEditorContext, type EditorContext } from './markdown/context';
import { FindReplace } from './extensions/findReplace';
import { FocusLater } from './extensions/focusLater';
import { FootnoteDefinitions } from './nodes/footnotes';
import { FootnoteView } from './extensions/footnoteView';
import { HeadingFold } from './extensions/headingFold';
import { HeadingGrow } from './motion/headingGrow';
import { Image } from './nodes/image';
import { Code, HardBreak, ListItem } from './nodes/inlineSource';
import { ImageExtras } from './extensions/imageExtras';
import { anchorBlockRules } from './markdown/anchoredRules';
import { KeptSourceExtension } from './markdown/keptSource';
import { Link, WikiLinkInput, WikiLinkReader } from './nodes/links';
import { MoveBlock } from './extensions/moveBlock';
import { OrderedList } from './nodes/orderedList';
import { Paragraph } from './nodes/paragraph';
import { BlockMath, InlineMath } from './nodes/mathematics';
import { PastePlainText } from './extensions/pastePlain';
import { QuickScroll } from './extensions/quickScroll';
import { Placeholder } from './extensions/placeholder';
import { SlashHighlight } from './extensions/slashHighlight';
import { HtmlInline, ReferenceDefinitions, SourceBlock } from './nodes/sourceBlocks';
import { Table, TableCell, TableHeader, TableRow } from './nodes/table';
import { TableHandles } from './extensions/tableHandles';
import { StarTask, TaskItem, TaskList, TaskStatusInput } from './nodes/taskItems';
import { TaskTokens } from './extensions/taskTokens';
import { Typography } from './extensions/typography';
import { Typewriter } from './motion/typewriter';

export interface EditorExtensionOptions {
  /** The vault's note paths, read whenever a wiki link is resolved. */
  notes?: () => readonly string[];
  /** The note paths, lower-cased, that links are told broken by, read when a note is loaded. */
  knownNotes?: () => ReadonlySet<string> | null;
  /** How a relative image path is loaded (the base folder through the asset protocol). */
  resolveImageSrc?: (src: string) => string;
  placeholder?: string;
  /** How change marks show the agent that made a change. */
  changeMarks?: Partial<ChangeMarksOptions>;
  /** Headings draw their fold toggle (not on a printed page, where it would be part of the markup handed back). */
  foldHeadings?: boolean;
  /** Extensions the caller adds at the end (menus, find, decorations). */
  extra?: AnyExtension[];
}

export interface EditorExtensions {
  extensions: AnyExtension[];
  context: EditorContext;
}

export function buildEditorExtensions(options: EditorExtensionOptions = {}): EditorExtensions {
  anchorBlockRules();
  const context = createEditorContext(options.notes);
  const extensions: AnyExtension[] = [
    // Each editor gets its own marked, so the readers below register once per editor.
    Markdown.configure({
      marked: new Marked() as unknown as typeof marked,
      markedOptions: { gfm: true, breaks: true },
      indentation: { style: 'space', size: 2 },
    }),
    StarterKit.configure({
      link: false,
      codeBlock: false,
      orderedList: false,
      paragraph: false,
      hardBreak: false,
      code: false,
      listItem: false,
    }),
    // Its focus command in place of the library's.
    FocusLater,
    HardBreak,
    Code,
    ListItem,
    Paragraph,
    OrderedList,
    CodeBlock,
    BlockMath,
    InlineMath,
    Typography,
    Link,
    Image.configure({ resolveSrc: options.resolveImageSrc ?? ((src: string) => src) }),
    TaskList,
    TaskItem,
    StarTask,
    TaskStatusInput,
    TaskTokens,
    Table,
    TableRow,
    TableHeader,
    TableCell,
    Placeholder.configure({
      // Read when drawn, so a change of language shows at once.
      placeholder: options.placeholder ?? (() => t('editor.placeholder')),
      showOnlyCurrent: true,
      showOnlyWhenEditable: true,
    }),
    WikiLinkReader.configure({ context }),
    WikiLinkInput.configure({ context }),
    BrokenLinks.configure({ known: options.knownNotes ?? null }),
    FindReplace,
    SlashHighlight,
    PastePlainText,
    FootnoteDefinitions,
    SourceBlock,
    ReferenceDefinitions.configure({ context }),
    HtmlInline,
    KeptSourceExtension.configure({ context }),
    ChangeMarks.configure(options.changeMarks ?? {}),
    // Block tools: decorations and keys only, the text stays as typed.
    BlockPlus,
    TableHandles,
    CalloutView,
    FootnoteView,
    ImageExtras,
    MoveBlock,
    // What is shown, never the text: folds, paragraph focus, typewriter scrolling.
    CodeFold,
    ...(options.foldHeadings === false ? [] : [HeadingFold]),
    HeadingGrow,
    Typewriter,
    QuickScroll,
    ...(options.extra ?? []),
  ];
  return { extensions, context };
}
