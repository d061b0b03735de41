// The rich editor's extensions, in order. The note editor and the print view
// build the same list; options carry what differs (the vault's notes, how
// image paths are loaded, the placeholder text).
import type { AnyExtension } from '@tiptap/core';
import { Markdown } from '@tiptap/markdown';
import { Placeholder } from '@tiptap/extensions';
import StarterKit from '@tiptap/starter-kit';
import { Marked, type marked } from 'marked';
import { t } from '../../texts';
import { BlockPlus } from './blockPlus';
import { BrokenLinks } from './brokenLinks';
import { CalloutView } from './callouts';
import { ChangeMarks } from './changeMarks';
import { CodeFold } from './codeFold';
import { CodeBlock } from './codeBlock';
import { createEditorContext, type EditorContext } from './context';
import { FindReplace } from './findReplace';
import { FootnoteDefinitions } from './footnotes';
import { FootnoteView } from './footnoteView';
import { HeadingFold } from './headingFold';
import { HeadingGrow } from './headingGrow';
import { Image } from './image';
import { Code, HardBreak, ListItem } from './inlineSource';
import { ImageExtras } from './imageExtras';
import { KeptSourceExtension } from './keptSource';
import { Link, WikiLinkInput, WikiLinkReader } from './links';
import { MoveBlock } from './moveBlock';
import { OrderedList } from './orderedList';
import { Paragraph } from './paragraph';
import { BlockMath, InlineMath } from './mathematics';
import { PastePlainText } from './pastePlain';
import { SlashHighlight } from './slashHighlight';
import { HtmlInline, ReferenceDefinitions, SourceBlock } from './sourceBlocks';
import { Table, TableCell, TableHeader, TableRow } from './table';
import { TableHandles } from './tableHandles';
import { StarTask, TaskItem, TaskList, TaskStatusInput } from './taskItems';
import { TaskTokens } from './taskTokens';
import { Typography } from './typography';
import { Typewriter } from './typewriter';

export interface EditorExtensionOptions {
  /** The vault's note paths, read whenever a wiki link is resolved. */
  notes?: () => readonly string[];
  /** How a relative image path is loaded (the base folder through the asset protocol). */
  resolveImageSrc?: (src: string) => string;
  placeholder?: string;
  /** Extensions the caller adds at the end (menus, find, decorations). */
  extra?: AnyExtension[];
}

export interface EditorExtensions {
  extensions: AnyExtension[];
  context: EditorContext;
}

export function buildEditorExtensions(options: EditorExtensionOptions = {}): EditorExtensions {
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
    BrokenLinks,
    FindReplace,
    SlashHighlight,
    PastePlainText,
    FootnoteDefinitions,
    SourceBlock,
    ReferenceDefinitions.configure({ context }),
    HtmlInline,
    KeptSourceExtension.configure({ context }),
    ChangeMarks,
    // Block tools: decorations and keys only, the text stays as typed.
    BlockPlus,
    TableHandles,
    CalloutView,
    FootnoteView,
    ImageExtras,
    MoveBlock,
    // What is shown, never the text: folds, paragraph focus, typewriter scrolling.
    CodeFold,
    HeadingFold,
    HeadingGrow,
    Typewriter,
    ...(options.extra ?? []),
  ];
  return { extensions, context };
}
