// One note inside a pane: its title, its editor and the life of its text
// (the controller). The pane stays mounted while its tab is open; a note
// renamed or moved keeps its pane and its unsaved edits.
import { IconLock } from '@tabler/icons-react';
import type { Editor } from '@tiptap/core';
import { lazy, Suspense, useCallback, useRef, useState } from 'react';
import type { NoteRef } from '../../ipc/types';
import { useUiStore } from '../../stores/uiStore';
import { renameEntry, renameExternalNote } from '../../stores/vaultEntries';
import { useT } from '../../texts';
import { scrollElementIntoView } from '../editor/motion/smoothScroll';
import { LocalGraph } from '../graph/LocalGraph';
import { HistoryDialog } from '../history/HistoryDialog';
import { LinkPreview, useLinkPreviews } from '../mentions/LinkPreview';
import { LinkedMentions, MentionsPill, UnlinkedMentions, useLinkedMentions } from '../mentions/Mentions';
import { OutlineRail, useOutline } from '../outline/OutlineRail';
import { StatusLine } from '../outline/StatusLine';
import { noteDisplayName, tabKey } from '../../models/tabs/refs';
import { SaveTemplateDialog } from '../templates/SaveTemplateDialog';
import { followLink } from './linkClicks';
import { linkDeps } from './noteDeps';
import type { NoteEditor } from './noteEditor';
import { NoteTitle } from './NoteTitle';
import { PropertiesPanel } from './PropertiesPanel';
import { parseProperties } from './properties';
import { RichNoteEditor } from './RichNoteEditor';
import { useNoteController } from './useNoteController';
import { useOutsideChanges } from './useOutsideChanges';
import { usePaneRequests } from './usePaneRequests';
import { useRevealRequests } from './useReveal';
import { useScrollMemory } from './useScrollMemory';
import { useSourceMode } from './useSourceMode';
import { useTitleFocus } from './useTitleFocus';
import { useWordCount } from './useWordCount';

// Loaded on first use, together with its font, so its text never shows
// blank while the font is still on its way.
const MarkdownSourceEditor = lazy(() =>
  Promise.all([import('./MarkdownSourceEditor'), document.fonts?.load('13px "Fira Code"').catch(() => [])]).then(
    ([m]) => m,
  ),
);

export function NotePane({ note, active = true }: { note: NoteRef; active?: boolean }) {
  const tr = useT();
  const key = tabKey(note);
  const scroller = useRef<HTMLDivElement | null>(null);
  const editorRef = useRef<NoteEditor | null>(null);
  const { c, view } = useNoteController(note, active, editorRef);
  const sourceMode = useSourceMode(c);
  const scroll = useScrollMemory(scroller, active);
  useOutsideChanges(c);
  const words = useWordCount(c, view);
  const { titleFocus, titleOutstanding } = useTitleFocus({
    key,
    view,
    active,
    scroller,
    editor: editorRef,
    toTop: scroll.toTop,
  });
  const { historyFor, closeHistory } = usePaneRequests(key, c, scroller);
  const focusMode = useUiStore((s) => s.focusMode);
  const typewriterScroll = useUiStore((s) => s.typewriterScroll);
  const paragraphFocus = useUiStore((s) => s.paragraphFocus);
  const saveTemplateOpen = useUiStore((s) => s.saveTemplateOpen);
  const [cursorLayer, setCursorLayer] = useState<HTMLDivElement | null>(null);

  const [rich, setRich] = useState<Editor | null>(null);
  const takeRich = useCallback((h: { editor: Editor | null } | null) => setRich(h?.editor ?? null), []);
  const setEditor = useCallback(
    (e: NoteEditor | null) => {
      editorRef.current = e;
      c.attach(e);
    },
    [c],
  );
  useRevealRequests(key, view, sourceMode, scroller, sourceMode ? null : rich);

  const rename = (name: string) => {
    const current = c.state.note;
    if (!current) return;
    void c.flushThen(() =>
      current.kind === 'vault' ? renameEntry(current.rel, name) : renameExternalNote(current.path, name),
    );
  };

  const shown = view?.note ?? note;
  const missing = !!view?.missing;
  const readOnly = !!view?.readOnly;
  const vaultRel = shown.kind === 'vault' && !missing ? shown.rel : null;
  const linked = useLinkedMentions(vaultRel, active);
  const [linkedOpen, setLinkedOpen] = useState(true);
  const richShown = !sourceMode && !missing && !!view?.loaded ? rich : null;
  const preview = useLinkPreviews(scroller, active && !sourceMode && !!vaultRel, vaultRel);
  const outline = useOutline(richShown, scroller, active);
  const showLinked = () => {
    setLinkedOpen(true);
    requestAnimationFrame(() => {
      const section = scroller.current?.querySelector<HTMLElement>('[data-testid="linked-mentions"]');
      if (section) scrollElementIntoView(section, 'start');
    });
  };
  return (
    <div
      ref={scroller}
      className="note-scroll page-scroll h-full overflow-y-auto"
      data-testid="note-pane"
      data-note-key={key}
      data-dirty={view?.dirty ? 'true' : 'false'}
      data-failed={view?.failed ? 'true' : 'false'}
      data-read-only={view?.readOnly ? 'true' : undefined}
      data-mode={sourceMode ? 'source' : 'rich'}
      data-typewriter={active && !sourceMode && focusMode && typewriterScroll ? '' : undefined}
      data-paragraph-focus={active && !sourceMode && paragraphFocus ? '' : undefined}
      onClickCapture={(ev) => {
        // Links are followed here, before the editor sees the click.
        const anchor = (ev.target as Element).closest?.('a[href]');
        if (!anchor || !ev.currentTarget.contains(anchor)) return;
        ev.preventDefault();
        ev.stopPropagation();
        const current = c.state.note;
        if (current)
          void followLink(anchor.getAttribute('href') ?? '', current, ev.metaKey || ev.ctrlKey, linkDeps(current));
      }}
      onScroll={scroll.onScroll}
    >
      <article className="note-page pb-16">
        {/* Where the drawn caret and selection go: no height, so it scrolls with the page and takes no room. */}
        <div ref={setCursorLayer} className="cursor-layer" />
        {missing ? (
          <p className="mt-10 text-[13px] text-muted" data-testid="note-missing">
            {view?.notText ? tr('editor.notText') : tr('editor.missing')}
          </p>
        ) : (
          <>
            <div className="mt-6 mb-5">
              <NoteTitle name={noteDisplayName(shown)} focusNonce={titleFocus} onRename={rename} readOnly={readOnly} />
              {vaultRel && <MentionsPill count={linked.list.length} onOpen={showLinked} />}
              {readOnly && (
                <p
                  className="note-read-only mt-3 flex items-start gap-1.5 text-[12.5px] leading-snug text-muted"
                  role="note"
                >
                  <IconLock size={14} className="mt-px shrink-0" aria-hidden />
                  <span data-testid="note-read-only">{tr('editor.readOnlyLinked')}</span>
                </p>
              )}
            </div>
            {view?.loaded && (
              <Suspense fallback={null}>
                {sourceMode ? (
                  <MarkdownSourceEditor
                    ref={setEditor}
                    value={view.value}
                    onChange={() => c.edited()}
                    autoFocus={active && !titleOutstanding()}
                    readOnly={readOnly}
                  />
                ) : (
                  <>
                    <PropertiesPanel properties={parseProperties(view.frontmatter)} />
                    <RichNoteEditor
                      ref={setEditor}
                      value={view.value}
                      onChange={() => c.edited()}
                      autoFocus={active && !titleOutstanding()}
                      readOnly={readOnly}
                      active={active}
                      noteRel={shown.kind === 'vault' ? shown.rel : null}
                      note={shown}
                      cursorLayer={cursorLayer}
                      onEditor={takeRich}
                    />
                  </>
                )}
              </Suspense>
            )}
            {vaultRel && view?.loaded && (
              <footer className="note-mentions">
                <LinkedMentions
                  rel={vaultRel}
                  list={linked.list}
                  open={linkedOpen}
                  onToggle={() => setLinkedOpen((o) => !o)}
                />
                <UnlinkedMentions key={vaultRel} rel={vaultRel} onLinked={linked.refresh} />
              </footer>
            )}
          </>
        )}
        {!missing && view?.loaded && shown.kind === 'vault' && <LocalGraph rel={shown.rel} active={active} />}
      </article>
      {active && !missing && <StatusLine words={words} rich={richShown} historyRel={vaultRel} />}
      {richShown && (
        <OutlineRail items={outline.items} activeKey={outline.activeKey} onJump={outline.jump} scroller={scroller} />
      )}
      {preview && <LinkPreview preview={preview} />}
      {historyFor && (
        <HistoryDialog
          rel={historyFor}
          onClose={closeHistory}
          flushCurrent={() => c.flushCurrent()}
          onRestored={() => c.restored()}
        />
      )}
      {active && saveTemplateOpen && !missing && view?.loaded && (
        <SaveTemplateDialog
          defaultName={noteDisplayName(shown)}
          text={async () => {
            await c.flushCurrent();
            return c.currentText();
          }}
          onClose={() => useUiStore.getState().setSaveTemplateOpen(false)}
        />
      )}
    </div>
  );
}
