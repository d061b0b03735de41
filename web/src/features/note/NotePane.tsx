// One note inside a pane: its title, its editor and the life of its text
// (the controller). The pane stays mounted while its tab is open; a note
// renamed or moved keeps its pane and its unsaved edits.
import { IconLock } from '@tabler/icons-react';
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { notify, toastError } from '../../components/toast';
import type { NoteRef } from '../../ipc/types';
import { movedFrom, useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { deleteEntry, deleteExternalNote, renameEntry, renameExternalNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { t, useLanguage, useT } from '../../texts';
import { noteRels } from '../tree/treeModel';
import { noteDisplayName, tabKey } from '../tabs/refs';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import { NoteController, type NoteView } from './noteController';
import { followLink } from './linkClicks';
import { linkDeps, noteDeps } from './noteDeps';
import type { NoteEditor } from './noteEditor';
import { countWords } from './noteText';
import { registerPane } from './registry';
import { useRevealRequests } from './useReveal';
import { holdingTitleKeys } from './titleTypeahead';
import type { Editor } from '@tiptap/core';
import { LinkPreview, useLinkPreviews } from '../mentions/LinkPreview';
import { OutlineRail, useOutline } from '../outline/OutlineRail';
import { StatusLine } from '../outline/StatusLine';
import { LinkedMentions, MentionsPill, UnlinkedMentions, useLinkedMentions } from '../mentions/Mentions';
import { NoteTitle } from './NoteTitle';
import { LocalGraph } from '../graph/LocalGraph';
import { PropertiesPanel } from './PropertiesPanel';
import { parseProperties } from './properties';
import { RichNoteEditor } from './RichNoteEditor';
import type { ChangeMark } from '../agents/ChangeDialog';
import { useChangeView } from '../agents/changeView';
import { HistoryDialog } from '../history/HistoryDialog';
import { SaveTemplateDialog } from '../templates/SaveTemplateDialog';
import { isExportAction, runExport, type ExportAction } from '../export/noteExports';
import { notifyExported } from '../export/outcomes';
import { commandClient, countUsage } from '../../ipc/commands';
import { scrollElementIntoView } from '../editor/motion/smoothScroll';

// Loaded on first use, together with its font, so its text never shows
// blank while the font is still on its way.
const MarkdownSourceEditor = lazy(() =>
  Promise.all([
    import('../source/MarkdownSourceEditor'),
    document.fonts?.load('13px "Fira Code"').catch(() => []),
  ]).then(([m]) => m),
);

export type NoteAction = 'copy' | 'delete' | ExportAction;

// Whether `key` names the same file as `before` after renames and moves.
function sameFileMoved(before: string, key: string): boolean {
  const seen = new Set<string>();
  for (let k: string | undefined = key; k && !seen.has(k); k = movedFrom(k)) {
    if (k === before) return true;
    seen.add(k);
  }
  return false;
}

// A request of the tab store is served once, by its nonce; requests made
// before the pane existed are not its own, except a title focus for the
// note it was just opened for.
function useRequest<R extends { nonce: number; key?: string }>(
  req: R | null,
  mine: (r: R) => boolean,
  serve: (r: R) => void,
  oldOnes = false,
) {
  const served = useRef(oldOnes ? 0 : (req?.nonce ?? 0));
  useEffect(() => {
    if (!req || req.nonce <= served.current || !mine(req)) return;
    served.current = req.nonce;
    serve(req);
  });
}

export function NotePane({ note, active = true }: { note: NoteRef; active?: boolean }) {
  const tr = useT();
  const language = useLanguage((s) => s.language);
  const [view, setView] = useState<NoteView | null>(null);
  const controller = useRef<NoteController | null>(null);
  controller.current ??= new NoteController(noteDeps, setView);
  const c = controller.current;
  const key = tabKey(note);
  const shownKey = useRef<string | null>(null);
  const scroller = useRef<HTMLDivElement | null>(null);
  const savedScroll = useRef(0);
  const [titleFocus, setTitleFocus] = useState(0);
  const [words, setWords] = useState(0);
  const focusMode = useUiStore((s) => s.focusMode);
  const typewriterScroll = useUiStore((s) => s.typewriterScroll);
  const paragraphFocus = useUiStore((s) => s.paragraphFocus);
  const [cursorLayer, setCursorLayer] = useState<HTMLDivElement | null>(null);

  // The mode follows the window's switch once the editor going away has
  // handed its text over, so the other editor opens on it, unsaved edits
  // included.
  const markdownSource = useUiStore((s) => s.markdownSource);
  const [sourceMode, setSourceMode] = useState(markdownSource);
  useEffect(() => {
    if (markdownSource === sourceMode) return;
    c.takeEditorText();
    setSourceMode(markdownSource);
  }, [markdownSource, sourceMode, c]);

  const attach = useCallback((editor: NoteEditor | null) => c.attach(editor), [c]);

  // A new note, or the same file under a new name.
  useEffect(() => {
    const before = shownKey.current;
    shownKey.current = key;
    void c.open(note, before !== null && sameFileMoved(before, key));
    // The key names the note.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  useEffect(() => {
    const unregister = registerPane({
      key: () => tabKey(c.state.note ?? note),
      unsaved: () => c.unsaved(),
      flush: () => c.flushCurrent(),
      focusEditor: () => editorRef.current?.focus(),
    });
    return () => {
      unregister();
      void c.dispose();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [c]);

  const editorRef = useRef<NoteEditor | null>(null);
  const [rich, setRich] = useState<Editor | null>(null);
  const takeRich = useCallback((h: { editor: Editor | null } | null) => setRich(h?.editor ?? null), []);
  const setEditor = useCallback(
    (e: NoteEditor | null) => {
      editorRef.current = e;
      attach(e);
    },
    [attach],
  );

  // Active again: the scroll offset comes back, a missed reload runs.
  useLayoutEffect(() => {
    c.setActive(active);
    const el = scroller.current;
    if (!el) return;
    if (active) el.scrollTop = savedScroll.current;
  }, [active, c]);

  // Outside changes and window focus.
  useEffect(() => {
    const changed = () => c.outsideChange();
    window.addEventListener('vaskel-agent-notes-changed', changed);
    window.addEventListener('focus', changed);
    return () => {
      window.removeEventListener('vaskel-agent-notes-changed', changed);
      window.removeEventListener('focus', changed);
    };
  }, [c]);

  // Words of the body, counted on load, reload, merge and after each save
  // (not per keystroke: a long note would pay for it on every key).
  // Counted when the page is idle, so a long note's count never holds up a
  // key; after a save, from the text the save sent.
  const recount = useCallback(() => {
    const run = () => setWords(countWords(splitFrontMatter(c.heldText() ?? c.currentText()).body, language));
    if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 1000 });
    else setTimeout(run, 0);
  }, [c, language]);
  useEffect(recount, [recount, view?.value, view?.loadNonce]);
  const wasDirty = useRef(false);
  useEffect(() => {
    if (wasDirty.current && !view?.dirty) recount();
    wasDirty.current = !!view?.dirty;
  }, [view?.dirty, recount]);

  // A title-focus request for this note is outstanding until its title is
  // left: until then the body never takes the caret.
  const titleServed = useRef(0);
  const titleOutstanding = () => {
    if (holdingTitleKeys()) return true;
    const r = useTabStore.getState().titleFocusReq;
    if (r?.key !== key) return false;
    const focused = document.activeElement;
    return (
      r.nonce > titleServed.current ||
      (!!focused && focused === scroller.current?.querySelector('[data-testid="note-title"]'))
    );
  };

  // A fresh load starts at the top: set before the editor takes the new
  // text, as setting the offset lays out the page and the old text is
  // laid out already.
  useLayoutEffect(() => {
    if (!view?.loaded || view.missing) return;
    savedScroll.current = 0;
    if (scroller.current) scroller.current.scrollTop = 0;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a fresh load moves the offset
  }, [view?.loadNonce]);

  // An empty note takes the caret.
  const titleFocusReq = useTabStore((s) => s.titleFocusReq);
  useEffect(() => {
    if (!view?.loaded || view.missing) return;
    const body = splitFrontMatter(view.value).body;
    if (body === '' && active && !titleOutstanding())
      requestAnimationFrame(() => {
        if (!titleOutstanding()) editorRef.current?.focus();
      });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view?.loadNonce]);

  useRequest(
    titleFocusReq,
    (r) => r.key === key,
    (r) => {
      titleServed.current = r.nonce;
      setTitleFocus((n) => n + 1);
    },
    true,
  );
  useRequest(
    useTabStore((s) => s.scrollTopReq),
    (r) => r.key === key,
    () => {
      if (scroller.current) scroller.current.scrollTop = 0;
    },
  );
  useRevealRequests(key, view, sourceMode, scroller, sourceMode ? null : rich);
  useRequest(
    useTabStore((s) => s.linkRewritesReq),
    () => true,
    (r) => c.applyLinkRewrites(r.rewrites, [...noteRels(useVaultStore.getState().tree)]),
  );

  // The history panel of this pane's vault note. The active pane takes the
  // request; another pane only when the note on screen is not this one.
  const [historyFor, setHistoryFor] = useState<string | null>(null);
  useEffect(() => {
    const open = (ev: Event) => {
      const e = ev as CustomEvent<string> & { vaskelTaken?: boolean };
      const current = c.state.note;
      if (e.vaskelTaken || current?.kind !== 'vault' || current.rel !== e.detail) return;
      const view = useVaultStore.getState().view;
      const onScreen = view?.type === 'note' && view.note.kind === 'vault' && view.note.rel === e.detail;
      if (!active && onScreen) return;
      e.vaskelTaken = true;
      setHistoryFor(e.detail);
    };
    window.addEventListener('vaskel:show-history', open);
    return () => window.removeEventListener('vaskel:show-history', open);
  }, [active, c]);

  // A change mark of this note asks for the change dialog.
  useEffect(() => {
    const show = (ev: Event) => {
      const mark = (ev as CustomEvent<ChangeMark>).detail;
      const current = c.state.note;
      if (mark && current?.kind === 'vault' && current.rel === mark.rel) useChangeView.getState().show(mark);
    };
    window.addEventListener('vaskel:show-change', show);
    return () => window.removeEventListener('vaskel:show-change', show);
  }, [c]);

  const saveTemplateOpen = useUiStore((s) => s.saveTemplateOpen);

  // The note actions of the pane header, for the active pane.
  useEffect(() => {
    if (!active) return;
    const run = (ev: Event) => {
      const action = (ev as CustomEvent<NoteAction>).detail;
      const current = c.state.note;
      if (!current) return;
      if (action === 'copy') {
        navigator.clipboard.writeText(c.currentText()).then(() => notify(t('toast.markdownCopied')), toastError);
      } else if (isExportAction(action)) {
        const root = useVaultStore.getState().root ?? '';
        runExport(action, current, c.currentText(), root, {
          client: commandClient,
          countUsage,
          exported: notifyExported,
        }).catch(toastError);
      } else if (action === 'delete') {
        void c.flushThen(() =>
          current.kind === 'vault' ? deleteEntry(current.rel) : deleteExternalNote(current.path),
        );
      }
    };
    window.addEventListener('vaskel:note-action', run);
    return () => window.removeEventListener('vaskel:note-action', run);
  }, [active, c]);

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
      onScroll={(ev) => {
        if (active) savedScroll.current = ev.currentTarget.scrollTop;
      }}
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
          onClose={() => setHistoryFor(null)}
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
