// One note inside a pane: its title, its editor and the life of its text
// (the controller). The pane stays mounted while its tab is open; a note
// renamed or moved keeps its pane and its unsaved edits.
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { notify, toastError } from '../../components/toast';
import type { NoteRef } from '../../ipc/types';
import { movedFrom, useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { deleteEntry, deleteExternalNote, renameEntry, renameExternalNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { t, useLanguage, useT } from '../../texts';
import { noteRels } from '../tree/treeModel';
import { noteDisplayName, tabKey } from '../tabs/refs';
import { splitFrontMatter } from '../editor/frontMatter';
import { NoteController, type NoteView } from './noteController';
import { followLink } from './linkClicks';
import { linkDeps, noteDeps } from './noteDeps';
import type { NoteEditor } from './noteEditor';
import { countWords } from './noteText';
import { registerPane } from './registry';
import { NoteTitle } from './NoteTitle';
import { PropertiesPanel } from './PropertiesPanel';
import { parseProperties } from './properties';
import { RichNoteEditor } from './RichNoteEditor';

// Loaded on first use, together with its font, so its text never shows
// blank while the font is still on its way.
const MarkdownSourceEditor = lazy(() =>
  Promise.all([import('../source/MarkdownSourceEditor'), document.fonts?.load('13px "Fira Code"').catch(() => [])]).then(([m]) => m),
);

export type NoteAction = 'copy' | 'delete';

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
  const statusEl = useUiStore((s) => s.statusInfoEl);
  const focusMode = useUiStore((s) => s.focusMode);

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
  // Counted when the page is idle, so a long note's count never holds up a key.
  const recount = useCallback(() => {
    const run = () => setWords(countWords(splitFrontMatter(c.currentText()).body, language));
    if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 1000 });
    else setTimeout(run, 0);
  }, [c, language]);
  useEffect(recount, [recount, view?.value, view?.loadNonce]);
  const wasDirty = useRef(false);
  useEffect(() => {
    if (wasDirty.current && !view?.dirty) recount();
    wasDirty.current = !!view?.dirty;
  }, [view?.dirty, recount]);

  // A fresh load starts at the top; an empty note takes the caret.
  const titleFocusReq = useTabStore((s) => s.titleFocusReq);
  useEffect(() => {
    if (!view?.loaded || view.missing) return;
    savedScroll.current = 0;
    if (scroller.current) scroller.current.scrollTop = 0;
    const body = splitFrontMatter(view.value).body;
    const titleWanted = titleFocusReq?.key === key && titleFocusReq.nonce > titleServed.current;
    if (body === '' && active && !titleWanted) requestAnimationFrame(() => editorRef.current?.focus());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view?.loadNonce]);

  const titleServed = useRef(0);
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
  useRequest(
    useTabStore((s) => s.linkRewritesReq),
    () => true,
    (r) => c.applyLinkRewrites(r.rewrites, [...noteRels(useVaultStore.getState().tree)]),
  );

  // The note actions of the pane header, for the active pane.
  useEffect(() => {
    if (!active) return;
    const run = (ev: Event) => {
      const action = (ev as CustomEvent<NoteAction>).detail;
      const current = c.state.note;
      if (!current) return;
      if (action === 'copy') {
        navigator.clipboard.writeText(c.currentText()).then(() => notify(t('toast.markdownCopied')), toastError);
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
  return (
    <div
      ref={scroller}
      className="note-scroll page-scroll h-full overflow-y-auto"
      data-testid="note-pane"
      data-note-key={key}
      data-dirty={view?.dirty ? 'true' : 'false'}
      data-failed={view?.failed ? 'true' : 'false'}
      data-mode={sourceMode ? 'source' : 'rich'}
      onClickCapture={(ev) => {
        // Links are followed here, before the editor sees the click.
        const anchor = (ev.target as Element).closest?.('a[href]');
        if (!anchor || !ev.currentTarget.contains(anchor)) return;
        ev.preventDefault();
        ev.stopPropagation();
        const current = c.state.note;
        if (current) void followLink(anchor.getAttribute('href') ?? '', current, ev.metaKey || ev.ctrlKey, linkDeps(current));
      }}
      onScroll={(ev) => {
        if (active) savedScroll.current = ev.currentTarget.scrollTop;
      }}
    >
      <article className="note-page pb-16">
        {missing ? (
          <p className="mt-10 text-[13px] text-muted" data-testid="note-missing">
            {tr('editor.missing')}
          </p>
        ) : (
          <>
            <div className="mt-6 mb-5">
              <NoteTitle name={noteDisplayName(shown)} focusNonce={titleFocus} onRename={rename} />
            </div>
            {view?.loaded && (
              <Suspense fallback={null}>
                {sourceMode ? (
                  <MarkdownSourceEditor ref={setEditor} value={view.value} onChange={() => c.edited()} autoFocus={active} />
                ) : (
                  <>
                    <PropertiesPanel properties={parseProperties(view.frontmatter)} />
                    <RichNoteEditor
                      ref={setEditor}
                      value={view.value}
                      onChange={() => c.edited()}
                      autoFocus={active}
                      active={active}
                      noteRel={shown.kind === 'vault' ? shown.rel : null}
                      note={shown}
                    />
                  </>
                )}
              </Suspense>
            )}
          </>
        )}
      </article>
      {active && !missing && words > 0 && statusEl && !focusMode &&
        createPortal(
          <span className="px-2 text-[11.5px] whitespace-nowrap text-muted tabular-nums" data-testid="word-count">
            {tr(words === 1 ? 'editor.word' : 'editor.words', { count: words })}
          </span>,
          statusEl,
        )}
    </div>
  );
}
