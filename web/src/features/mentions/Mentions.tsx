// What a vault note shows about the notes around it: the pill under the
// title counting the notes that link to it, and the footer sections of
// linked and unlinked mentions (with one-click linking).
import { IconArrowRight, IconChevronRight, IconLink } from '@tabler/icons-react';
import { motion } from 'motion/react';
import { useCallback, useEffect, useState } from 'react';
import { prefersReducedMotion } from '../../components/motion';
import { notify, notifyError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import type { NoteRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { openNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { t, useT } from '../../texts';
import { encodePath } from '../editor/markdown/noteLinks';
import { parentOf, stripNoteExt, baseName } from '../../models/tree/treeModel';
import { markName, partsText, snippetParts, type SnippetPart } from './snippetParts';

export interface Backlink {
  rel: string;
  title: string;
  snippets: string[];
  count: number;
}

export interface Mention {
  rel: string;
  title: string;
  lines: { line: number; text: string }[];
  count: number;
}

// A note linked from hundreds of others lists them all; those out of view
// are laid out and painted only when scrolled to.
const OFFSCREEN = { contentVisibility: 'auto', containIntrinsicSize: 'auto 84px' } as const;

function openAt(rel: string, text: string | null) {
  const note: NoteRef = { kind: 'vault', rel };
  useVaultStore.getState().expandTo(rel);
  openNote(note);
  if (text) useTabStore.getState().requestReveal(note, text);
  else useTabStore.getState().requestScrollTop(note);
}

// The backlinks of the pane's note while the pane is active; results for a
// note no longer shown are dropped.
export function useLinkedMentions(rel: string | null, active: boolean) {
  const version = useVaultStore((s) => s.vaultVersion);
  const [state, setState] = useState<{ rel: string | null; list: Backlink[] }>({ rel: null, list: [] });
  const [nonce, setNonce] = useState(0);
  useEffect(() => {
    if (!rel || !active) return;
    let live = true;
    commandClient.noteBacklinks(rel).then(
      (list) => live && setState({ rel, list: Array.isArray(list) ? (list as unknown as Backlink[]) : [] }),
      () => live && setState({ rel, list: [] }),
    );
    return () => {
      live = false;
    };
  }, [rel, active, version, nonce]);
  const refresh = useCallback(() => setNonce((n) => n + 1), []);
  return { list: state.rel === rel ? state.list : [], refresh };
}

export function MentionsPill({ count, onOpen }: { count: number; onOpen(): void }) {
  const tr = useT();
  if (count === 0) return null;
  return (
    <button
      type="button"
      className="press mt-2 inline-flex h-6 items-center gap-1.5 rounded-full border border-line bg-bg px-2.5 text-[12px] text-muted hover:border-ink/20 hover:text-ink"
      onClick={onOpen}
      data-testid="mentions-pill"
    >
      <IconLink size={12} stroke={1.8} />
      {tr(count === 1 ? 'editor.backlinkCount' : 'editor.backlinksCount', { count })}
    </button>
  );
}

export function Parts({ parts }: { parts: SnippetPart[] }) {
  return (
    <>
      {parts.map((p, i) =>
        p.kind === 'text' ? (
          <span key={i}>{p.text}</span>
        ) : p.kind === 'mark' || p.self ? (
          <mark key={i} className="rounded-[3px] bg-active px-[1px] font-medium text-ink">
            {p.text}
          </mark>
        ) : (
          <span key={i} className="underline decoration-line underline-offset-2">
            {p.text}
          </span>
        ),
      )}
    </>
  );
}

function Section({
  title,
  count,
  open,
  onToggle,
  children,
  testId,
}: {
  title: string;
  count: number;
  open: boolean;
  onToggle(): void;
  children: React.ReactNode;
  testId: string;
}) {
  return (
    <section className="mt-8" data-testid={testId}>
      <button
        type="button"
        className="press flex h-7 items-center gap-1 text-[12.5px] font-semibold text-muted hover:text-ink"
        aria-expanded={open}
        onClick={onToggle}
      >
        <IconChevronRight size={14} className={`transition-transform duration-150 ${open ? 'rotate-90' : ''}`} />
        <span>{title}</span>
        {count > 0 && <span className="font-normal text-faint tabular-nums">{count}</span>}
      </button>
      <motion.div
        initial={false}
        animate={{ height: open ? 'auto' : 0 }}
        transition={{ duration: prefersReducedMotion() ? 0 : 0.16 }}
        className="overflow-hidden"
      >
        {open && <div className="pt-1">{children}</div>}
      </motion.div>
    </section>
  );
}

function EntryHead({ rel, title, count, onOpen }: { rel: string; title: string; count: number; onOpen(): void }) {
  const folder = rel.includes('/') ? parentOf(rel) : '';
  return (
    <button
      type="button"
      className="group flex h-7 w-full min-w-0 items-center gap-2 text-left text-[13px] font-medium text-ink"
      onClick={onOpen}
      data-mention-note={rel}
    >
      <span className="truncate">{title}</span>
      {folder && <span className="truncate text-[11.5px] font-normal text-faint">{folder}</span>}
      {count > 1 && (
        <span
          className="shrink-0 text-[11.5px] font-normal text-muted tabular-nums"
          data-testid="mention-count"
        >{`×${count}`}</span>
      )}
      <IconArrowRight size={13} className="shrink-0 text-faint opacity-0 group-hover:opacity-100" />
    </button>
  );
}

export function LinkedMentions({
  rel,
  list,
  open,
  onToggle,
}: {
  rel: string;
  list: Backlink[];
  open: boolean;
  onToggle(): void;
}) {
  const tr = useT();
  if (list.length === 0) return null;
  return (
    <Section
      title={tr('editor.backlinks')}
      count={list.length}
      open={open}
      onToggle={onToggle}
      testId="linked-mentions"
    >
      {list.map((b) => (
        <div key={b.rel} className="mb-2 rounded-lg px-1 py-0.5" style={OFFSCREEN}>
          <EntryHead rel={b.rel} title={b.title} count={b.count} onOpen={() => openAt(b.rel, null)} />
          {b.snippets.map((snip, i) => {
            const parts = snippetParts(snip, rel);
            return (
              <button
                key={i}
                type="button"
                className="line-clamp-2 w-full rounded-md px-2 py-1 text-left text-[12.5px] leading-[18px] text-muted hover:bg-hover"
                onClick={() => openAt(b.rel, partsText(parts).trim() || null)}
                data-testid="mention-snippet"
              >
                <Parts parts={parts} />
              </button>
            );
          })}
        </div>
      ))}
    </Section>
  );
}

export function UnlinkedMentions({ rel, onLinked }: { rel: string; onLinked(): void }) {
  const tr = useT();
  const version = useVaultStore((s) => s.vaultVersion);
  const [open, setOpen] = useState(false);
  const [state, setState] = useState<{ rel: string; list: Mention[] } | null>(null);
  const [nonce, setNonce] = useState(0);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    let live = true;
    commandClient.unlinkedMentions(rel).then(
      (list) => live && setState({ rel, list: Array.isArray(list) ? (list as unknown as Mention[]) : [] }),
      () => live && setState({ rel, list: [] }),
    );
    return () => {
      live = false;
    };
  }, [rel, open, version, nonce]);
  const list = state?.rel === rel ? state.list : null;
  const name = stripNoteExt(baseName(rel));

  const link = async (m: Mention, line: { line: number; text: string }) => {
    setBusy(true);
    try {
      await commandClient.linkMention(m.rel, line.line, line.text, rel, encodePath(rel));
      useTabStore.getState().notesChanged();
      notify(t('toast.mentionLinked', { title: m.title }));
      onLinked();
    } catch {
      notifyError(t('toast.mentionLinkFailed'));
    } finally {
      setBusy(false);
      setNonce((n) => n + 1);
    }
  };

  return (
    <Section
      title={tr('editor.unlinkedMentions')}
      count={list?.length ?? 0}
      open={open}
      onToggle={() => setOpen((o) => !o)}
      testId="unlinked-mentions"
    >
      {list && list.length === 0 && <p className="px-1 py-1 text-[12.5px] text-faint">{tr('editor.unlinkedEmpty')}</p>}
      {list?.map((m) => (
        <div key={m.rel} className="mb-2 px-1 py-0.5" style={OFFSCREEN}>
          <EntryHead rel={m.rel} title={m.title} count={m.count} onOpen={() => openAt(m.rel, null)} />
          {m.lines.map((line) => (
            <div
              key={line.line}
              className="group flex items-start gap-2 rounded-md hover:bg-hover focus-within:bg-hover"
            >
              <button
                type="button"
                className="line-clamp-2 min-w-0 flex-1 px-2 py-1 text-left text-[12.5px] leading-[18px] text-muted"
                onClick={() => openAt(m.rel, line.text)}
                data-testid="mention-line"
              >
                <Parts parts={markName(snippetParts(line.text, rel), name)} />
              </button>
              <button
                type="button"
                disabled={busy}
                className="press mt-0.5 mr-1 h-6 shrink-0 rounded-md border border-line bg-bg px-2 text-[12px] text-ink opacity-0 group-hover:opacity-100 focus-visible:opacity-100 disabled:opacity-40"
                onClick={() => void link(m, line)}
                data-testid="mention-link"
              >
                {tr('editor.linkMention')}
              </button>
            </div>
          ))}
        </div>
      ))}
    </Section>
  );
}
