// The sidebar's full search: every matching line, note by note, with the
// folder and tag filters, the help for "$" filters and the kept searches.
import { IconArrowLeft, IconStar, IconStarFilled, IconX } from '@tabler/icons-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { IconButton } from '../../components/Button';
import { commandClient } from '../../ipc/commands';
import type { TagCount } from '../../ipc/types';
import { sameSearch, useSearchStore, type KeptSearch } from '../../stores/searchStore';
import { useTabStore } from '../../stores/tabStore';
import { openNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { foldersDepthFirst, parentOf, stripNoteExt } from '../../models/tree/treeModel';
import { chooseFilter, filterHints } from './filterHelp';
import { HitText } from './HitText';
import { searchRows, type SearchRow } from '../../models/search/rows';
import type { NoteHits } from '../../models/search/types';

function openHit(rel: string, reveal?: string) {
  const note = { kind: 'vault' as const, rel };
  useVaultStore.getState().expandTo(rel);
  openNote(note);
  if (reveal) useTabStore.getState().requestReveal(note, reveal);
  else useTabStore.getState().requestScrollTop(note);
}

function runRow(row: SearchRow) {
  if (row.kind === 'note') openHit(row.note.rel);
  else if (row.kind === 'line') openHit(row.note.rel, row.hit.reveal);
}

// Only the rows in view (and a few around) are drawn.
const OVERSCAN = 200;

export function SearchPanel() {
  const t = useT();
  const s = useSearchStore();
  const tree = useVaultStore((v) => v.tree);
  const version = useVaultStore((v) => v.vaultVersion);
  const input = useRef<HTMLInputElement | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const [tags, setTags] = useState<TagCount[]>([]);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [selected, setSelected] = useState(-1);
  const [scroll, setScroll] = useState({ top: 0, height: 600 });

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [s.focusNonce]);

  const first = useRef(true);
  useEffect(() => {
    let live = true;
    commandClient.listTags().then(
      (l) => live && setTags(Array.isArray(l) ? l : []),
      () => live && setTags([]),
    );
    if (!first.current) useSearchStore.getState().refresh();
    first.current = false;
    return () => {
      live = false;
    };
  }, [version]);

  // A new result set clears the selection and collapses the notes (the rest
  // of an answer read in after its first screenful is no new set). The
  // store's update renders at once and these run before its frame is
  // painted, so an update that changes nothing must not draw the rows again.
  const cleared = s.results === null;
  useEffect(() => {
    setExpanded((e) => (e.size === 0 ? e : new Set()));
    setSelected(-1);
    if (list.current) list.current.scrollTop = 0;
  }, [s.answer, cleared]);

  const folders = useMemo(() => foldersDepthFirst(tree).map((f) => f.rel), [tree]);
  const rows = useMemo(() => searchRows(s.results?.notes ?? [], expanded), [s.results, expanded]);
  const selectable = useMemo(() => rows.map((r, i) => (r.kind === 'more' ? -1 : i)).filter((i) => i >= 0), [rows]);
  const total = rows.length ? rows[rows.length - 1].top + rows[rows.length - 1].height : 0;
  const hints = filterHints(s.query);
  const current: KeptSearch = { query: s.query.trim(), folder: s.folder, tag: s.tag };
  const kept = s.saved.some((k) => sameSearch(k, current));
  const anySet = current.query !== '' || !!s.folder || !!s.tag;

  const measure = () => {
    const el = list.current;
    if (!el) return;
    const top = el.scrollTop;
    const height = el.clientHeight;
    setScroll((v) => (v.top === top && v.height === height ? v : { top, height }));
  };
  useEffect(measure, [rows]);

  const select = (at: number) => {
    setSelected(at);
    const row = rows[at];
    const el = list.current;
    if (!row || !el) return;
    if (row.top < el.scrollTop) el.scrollTop = row.top;
    else if (row.top + row.height > el.scrollTop + el.clientHeight)
      el.scrollTop = row.top + row.height - el.clientHeight;
  };

  const onKey = (ev: React.KeyboardEvent<HTMLInputElement>) => {
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      if (selectable.length === 0) return;
      const at = selectable.indexOf(selected);
      const next = ev.key === 'ArrowDown' ? Math.min(selectable.length - 1, at + 1) : Math.max(0, at - 1);
      select(selectable[next]);
    } else if (ev.key === 'Enter') {
      ev.preventDefault();
      const row = rows[selected] ?? rows.find((r) => r.kind === 'line') ?? rows[0];
      if (row) runRow(row);
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      ev.stopPropagation();
      if (s.query !== '') s.setQuery('');
      else s.close();
    }
  };

  const results = s.results;
  let body: React.ReactNode;
  if (s.error) body = <p className="px-3 py-2 text-[12.5px] text-danger">{s.error}</p>;
  else if (results && s.noteCount === 0)
    body = <p className="px-3 py-2 text-[12.5px] text-muted">{s.loading ? '…' : t('search.empty')}</p>;
  else if (results) {
    const summary =
      (current.query
        ? t('search.summary', { lines: results.totalLines, notes: results.totalNotes })
        : t('search.summaryNotes', { notes: results.totalNotes })) +
      (results.totalNotes > s.noteCount ? ` · ${t('search.capped', { count: s.noteCount })}` : '');
    // The first frame of a long answer draws the rows in view alone; those
    // around it come with the rest of the answer, a frame later.
    const around = results.notes.length < s.noteCount ? 0 : OVERSCAN;
    const from = scroll.top - around;
    const to = scroll.top + scroll.height + around;
    body = (
      <>
        <p
          className={`shrink-0 px-3 pt-1 pb-1.5 text-[11.5px] text-muted tabular-nums ${s.loading ? 'opacity-50' : ''}`}
          data-testid="search-summary"
        >
          {summary}
        </p>
        <div
          ref={list}
          className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-3"
          onScroll={measure}
          role="listbox"
          aria-label={t('search.title')}
        >
          <div className="relative" style={{ height: total }}>
            {rows.map((row, i) =>
              row.top + row.height < from || row.top > to ? null : (
                <ResultRow
                  key={row.key}
                  row={row}
                  selected={i === selected}
                  onExpand={(rel) => setExpanded((e) => new Set(e).add(rel))}
                />
              ),
            )}
          </div>
        </div>
      </>
    );
  } else if (!anySet && s.saved.length > 0) {
    body = <KeptList saved={s.saved} />;
  } else {
    body = <p className="px-3 py-2 text-[12.5px] leading-relaxed text-muted">{t('search.hint')}</p>;
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-search-panel="" data-testid="search-panel">
      <div className="flex items-center gap-1 px-2 pb-1.5">
        <IconButton small label={t('search.close')} onClick={() => s.close()}>
          <IconArrowLeft size={15} stroke={1.8} />
        </IconButton>
        <div className="relative min-w-0 flex-1">
          <input
            ref={input}
            value={s.query}
            onChange={(ev) => s.setQuery(ev.target.value)}
            onKeyDown={onKey}
            placeholder={t('search.placeholder')}
            aria-label={t('search.title')}
            spellCheck={false}
            className="h-8 w-full rounded-md border border-line bg-bg pr-7 pl-2.5 text-[13px] text-ink outline-none placeholder:text-faint focus:border-accent"
            data-testid="search-input"
          />
          {s.query !== '' && (
            <button
              type="button"
              aria-label={t('search.clear')}
              title={t('search.clear')}
              className="absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded text-faint hover:text-ink"
              onMouseDown={(ev) => ev.preventDefault()}
              onClick={() => {
                s.setQuery('');
                input.current?.focus();
              }}
            >
              <IconX size={13} />
            </button>
          )}
        </div>
        {anySet && (
          <IconButton
            small
            label={kept ? t('search.unsave') : t('search.save')}
            aria-pressed={kept}
            active={kept}
            onClick={() => s.toggleSaved()}
          >
            {kept ? <IconStarFilled size={14} /> : <IconStar size={14} stroke={1.8} />}
          </IconButton>
        )}
      </div>
      <div className="flex gap-1.5 px-2.5 pb-2">
        <select
          className="h-7 min-w-0 flex-1 rounded-md border border-line bg-bg px-1.5 text-[12px] text-ink"
          value={s.folder ?? ''}
          onChange={(ev) => s.setFolder(ev.target.value || null)}
          aria-label={t('search.allFolders')}
          data-testid="search-folder"
        >
          <option value="">{t('search.allFolders')}</option>
          {folders.map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
        </select>
        <select
          className="h-7 min-w-0 flex-1 rounded-md border border-line bg-bg px-1.5 text-[12px] text-ink"
          value={s.tag ?? ''}
          onChange={(ev) => s.setTag(ev.target.value || null)}
          aria-label={t('search.allTags')}
          data-testid="search-tag"
        >
          <option value="">{t('search.allTags')}</option>
          {tags.map((tag) => (
            <option key={tag.tag} value={tag.tag}>
              {`${tag.tag} (${tag.count})`}
            </option>
          ))}
        </select>
      </div>
      {hints.length > 0 && (
        <ul
          className="mx-2.5 mb-2 rounded-md border border-line bg-menu py-1 shadow-sm"
          data-testid="search-filters"
          onMouseDown={(ev) => ev.preventDefault()}
        >
          {hints.map((h) => (
            <li key={h.text}>
              <button
                type="button"
                className="flex w-full items-baseline gap-2 px-2.5 py-1 text-left text-[12px] hover:bg-hover"
                onClick={() => {
                  s.setQuery(chooseFilter(s.query, h.text));
                  input.current?.focus();
                }}
              >
                <code className="font-mono text-ink">{h.text}</code>
                <span className="truncate text-muted">{t(h.label)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {body}
    </div>
  );
}

function KeptList({ saved }: { saved: KeptSearch[] }) {
  const t = useT();
  return (
    <section className="px-1.5" data-testid="kept-searches">
      <h3 className="px-2 pb-1 text-[11px] font-semibold tracking-[0.06em] text-faint uppercase">
        {t('search.saved')}
      </h3>
      {saved.map((k) => (
        <div
          key={`${k.query}\u0000${k.folder}\u0000${k.tag}`}
          role="button"
          tabIndex={0}
          className="group flex h-[30px] items-center gap-1 rounded-md px-2 text-[13px] hover:bg-hover focus-visible:bg-hover"
          onClick={() => useSearchStore.getState().apply(k)}
          onKeyDown={(ev) => {
            if (ev.key === 'Enter') useSearchStore.getState().apply(k);
          }}
          data-kept={k.query}
        >
          <span className="min-w-0 flex-1 truncate">
            {k.query || '—'}
            {k.folder && <span className="text-faint">{` · ${k.folder}`}</span>}
            {k.tag && <span className="text-faint">{` · #${k.tag}`}</span>}
          </span>
          <button
            type="button"
            aria-label={t('search.unsave')}
            title={t('search.unsave')}
            className="flex size-5 shrink-0 items-center justify-center rounded text-faint opacity-0 group-hover:opacity-100 hover:bg-active hover:text-ink focus-visible:opacity-100"
            onClick={(ev) => {
              ev.stopPropagation();
              useSearchStore.getState().removeSaved(k);
            }}
          >
            <IconX size={13} />
          </button>
        </div>
      ))}
    </section>
  );
}

function ResultRow({ row, selected, onExpand }: { row: SearchRow; selected: boolean; onExpand(rel: string): void }) {
  const t = useT();
  const style = { top: row.top, height: row.height };
  const sel = selected ? 'bg-active' : '';
  if (row.kind === 'note') {
    const n: NoteHits = row.note;
    const folder = parentOf(n.rel);
    const count = n.lines.length + n.more;
    return (
      <div
        role="option"
        aria-selected={selected}
        className={`absolute inset-x-0 flex cursor-pointer items-center gap-2 rounded-md px-2 text-[13px] font-medium hover:bg-hover ${sel}`}
        style={style}
        title={stripNoteExt(n.rel)}
        onClick={() => runRow(row)}
        data-hit-note={n.rel}
      >
        <span className="min-w-0 truncate">{n.title}</span>
        {folder && <span className="min-w-0 flex-1 truncate text-[11.5px] font-normal text-faint">{folder}</span>}
        {!folder && <span className="flex-1" />}
        {count > 0 && <span className="shrink-0 text-[11px] font-normal text-muted tabular-nums">{count}</span>}
      </div>
    );
  }
  if (row.kind === 'line') {
    return (
      <div
        role="option"
        aria-selected={selected}
        className={`absolute inset-x-0 cursor-pointer rounded-md py-1 pr-2 pl-4 text-[12px] leading-[16px] text-muted hover:bg-hover ${sel}`}
        style={style}
        onClick={() => runRow(row)}
        data-hit-line={row.hit.line}
      >
        <span className="line-clamp-2 break-words">
          <HitText parts={row.hit.parts} />
        </span>
      </div>
    );
  }
  return (
    <div className="absolute inset-x-0 pl-4" style={style}>
      <button
        type="button"
        className="h-5 rounded px-1.5 text-[11.5px] text-accent hover:bg-hover disabled:cursor-default disabled:text-faint disabled:hover:bg-transparent"
        disabled={row.disabled}
        onClick={() => onExpand(row.note.rel)}
      >
        {t('search.more', { count: row.count })}
      </button>
    </div>
  );
}
