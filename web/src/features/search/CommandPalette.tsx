// The command palette: quick search of note titles and text, the recent
// notes, and the application's commands. In side mode only notes are
// listed and each opens beside the current note.
import {
  IconArrowRight,
  IconClockHour4,
  IconCommand,
  IconFileText,
  IconLayoutColumns,
  IconSearch,
} from '@tabler/icons-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Kbd } from '../../components/Kbd';
import { Modal } from '../../components/Modal';
import { notify, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { revealItemInDir } from '../../ipc/shell';
import type { NoteRef } from '../../ipc/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { useSearchStore } from '../../stores/searchStore';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import {
  chooseExternalNotes,
  createNote,
  createNoteFromTemplate,
  openDailyNote,
  openNote,
} from '../../stores/vaultEntries';
import { currentFolder, useVaultStore } from '../../stores/vaultStore';
import { t, useT } from '../../texts';
import { useActivityStore } from '../agents/activityStore';
import { shortcutOf } from '../shortcuts/actions';
import { openToSide } from '../../stores/navigation';
import { displayName, findNode, parentOf } from '../../models/tree/treeModel';
import { showWhatsNew } from '../updates/whatsNew';
import { QUICK_LIMIT, quickSearch } from './quickSearch';
import type { SearchHit } from '../../models/search/types';

export interface PaletteRow {
  id: string;
  kind: 'note' | 'search' | 'command';
  label: string;
  folder?: string;
  hint?: string;
  keys?: string;
  heading?: string;
  run(): void;
  side?(): void;
}

interface Command {
  id: string;
  label: string;
  keys?: string;
  run(): void;
}

const folderText = (rel: string) => parentOf(rel).split('/').filter(Boolean).join(' / ');

function showNote(rel: string, term?: string) {
  const note: NoteRef = { kind: 'vault', rel };
  useVaultStore.getState().expandTo(rel);
  openNote(note);
  if (term) useTabStore.getState().requestReveal(note, term);
}

function toggleFollow() {
  const on = !useActivityStore.getState().follow;
  useActivityStore.getState().setFollow(on);
  notify(t(on ? 'activity.followOn' : 'activity.followOff'));
}

function commands(templates: string[]): Command[] {
  const vault = useVaultStore.getState();
  const ui = useUiStore.getState();
  const isNote = vault.view?.type === 'note';
  const split = !!useTabStore.getState().split;
  const list: (Command | false)[] = [
    {
      id: 'new-note',
      label: t('common.newNote'),
      keys: shortcutOf('newNote'),
      run: () => void createNote(currentFolder(useVaultStore.getState().view)),
    },
    isNote && { id: 'save-template', label: t('templates.save'), run: () => ui.setSaveTemplateOpen(true) },
    {
      id: 'reveal-templates',
      label: t('templates.reveal'),
      run: () => void commandClient.revealTemplates().catch(toastError),
    },
    { id: 'link-graph', label: t('graph.title'), run: () => vault.setView({ type: 'graph' }) },
    { id: 'library', label: t('library.title'), run: () => vault.setView({ type: 'library' }) },
    {
      id: 'projects',
      label: t('tasks.title'),
      run: () => useProjectsStore.getState().open(useProjectsStore.getState().selected),
    },
    { id: 'agent-activity', label: t('activity.title'), run: () => useActivityStore.getState().setWindowOpen(true) },
    { id: 'follow-agents', label: t('activity.follow'), run: toggleFollow },
    { id: 'whats-new', label: t('whatsNew.title'), run: showWhatsNew },
    { id: 'import', label: t('palette.import'), run: () => ui.setImportOpen(true) },
    { id: 'cleanup-assets', label: t('assets.cleanup'), run: () => ui.setUnusedAssetsOpen(true) },
    { id: 'daily-note', label: t('daily.new'), keys: shortcutOf('dailyNote'), run: () => void openDailyNote() },
    ...templates.map((name) => ({
      id: `template-${name}`,
      label: t('templates.newFrom', { name }),
      run: () => void createNoteFromTemplate(name, currentFolder(useVaultStore.getState().view)),
    })),
    {
      id: 'open-markdown',
      label: t('palette.openMarkdown'),
      keys: shortcutOf('openFile'),
      run: () => void chooseExternalNotes(),
    },
    {
      id: 'reveal-vault',
      label: t('palette.revealVault'),
      run: () => void revealItemInDir(useVaultStore.getState().root).catch(toastError),
    },
    split && { id: 'close-split', label: t('split.close'), run: () => useTabStore.getState().closeSplit(viewTab()) },
    { id: 'open-mcp', label: t('palette.openMcp'), run: () => ui.setMcpOpen(true) },
    {
      id: 'toggle-focus-mode',
      label: t('palette.toggleFocus'),
      keys: shortcutOf('focus'),
      run: () => void useUiStore.getState().toggleFocusMode(),
    },
    {
      id: 'toggle-paragraph-focus',
      label: t('palette.paragraphFocus'),
      keys: shortcutOf('paragraphFocus'),
      run: () => void useUiStore.getState().toggleParagraphFocus(),
    },
    {
      id: 'toggle-shortcut-bar',
      label: t('palette.toggleShortcutBar'),
      run: () => useUiStore.getState().toggleShortcutBar(),
    },
    {
      id: 'settings',
      label: t('common.settings'),
      keys: shortcutOf('settings'),
      run: () => void commandClient.openSettingsWindow().catch(toastError),
    },
  ];
  return list.filter((c): c is Command => !!c);
}

function viewTab() {
  const view = useVaultStore.getState().view;
  return view?.type === 'note' ? view.note : view ? { kind: view.type } : null;
}

// The rows in the order shown, for the text typed and the mode.
export function paletteRows(
  text: string,
  hits: SearchHit[],
  recent: string[],
  cmds: Command[],
  aside: boolean,
): PaletteRow[] {
  const query = text.trim();
  const noteRows: PaletteRow[] = query
    ? hits.map((h) => ({
        id: `note:${h.rel}`,
        kind: 'note',
        label: h.title,
        folder: folderText(h.rel),
        hint: h.titleMatch ? undefined : h.snippet,
        run: () => showNote(h.rel, !h.titleMatch && h.term ? h.term : undefined),
        side: () => openToSide({ kind: 'vault', rel: h.rel }),
      }))
    : recent.map((rel, i) => {
        const node = findNode(useVaultStore.getState().tree, rel);
        return {
          id: `recent:${rel}`,
          kind: 'note',
          label: node ? displayName(node) : rel,
          folder: folderText(rel),
          heading: i === 0 ? t('palette.recent') : undefined,
          run: () => showNote(rel),
          side: () => openToSide({ kind: 'vault', rel }),
        };
      });
  if (aside) return noteRows;
  const lower = query.toLowerCase();
  const cmdRows: PaletteRow[] = cmds
    .filter((c) => !query || c.label.toLowerCase().includes(lower))
    .map((c) => ({ id: c.id, kind: 'command', label: c.label, keys: c.keys, run: c.run }));
  if (!query) return [...cmdRows, ...noteRows];
  const searchAll: PaletteRow = {
    id: 'search-all',
    kind: 'search',
    label: t('palette.searchAll', { query }),
    keys: shortcutOf('search'),
    run: () => useSearchStore.getState().show(query),
  };
  return [...noteRows, searchAll, ...cmdRows];
}

export default function CommandPalette() {
  const tr = useT();
  const aside = useUiStore((s) => s.paletteAside);
  const [text, setText] = useState(() => {
    const q = useUiStore.getState().paletteQuery;
    if (q) useUiStore.setState({ paletteQuery: '' });
    return q;
  });
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [templates, setTemplates] = useState<string[]>([]);
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const tree = useVaultStore((s) => s.tree);
  const recentNotes = useVaultStore((s) => s.recentNotes);

  const searcher = useMemo(
    () => quickSearch((q) => commandClient.searchNotes(q, QUICK_LIMIT) as unknown as Promise<SearchHit[]>, setHits),
    [],
  );
  useEffect(() => () => searcher.cancel(), [searcher]);
  useEffect(() => searcher.input(text), [text, searcher]);

  useEffect(() => {
    let live = true;
    commandClient.listTemplates().then(
      (names) => live && setTemplates(Array.isArray(names) ? names : []),
      () => live && setTemplates([]),
    );
    requestAnimationFrame(() => input.current?.focus());
    return () => {
      live = false;
    };
  }, []);

  const recent = useMemo(
    () => recentNotes.filter((rel) => findNode(tree, rel)?.kind === 'note').slice(0, 6),
    [recentNotes, tree],
  );
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the commands read the view and the split as they are made; a change of the tree makes them again
  const cmds = useMemo(() => commands(templates), [templates, tree]);
  const rows = useMemo(() => paletteRows(text, hits, recent, cmds, aside), [text, hits, recent, cmds, aside]);

  useEffect(() => setSelected(0), [text, rows.length]);
  useEffect(() => {
    list.current?.querySelector(`[data-row-index="${selected}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  const close = () => useUiStore.getState().setPaletteOpen(false);
  const runRow = (row: PaletteRow, side: boolean) => {
    close();
    const action = side && row.side ? row.side : row.run;
    setTimeout(action, 0);
  };

  const onKey = (ev: React.KeyboardEvent<HTMLInputElement>) => {
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      ev.preventDefault();
      setSelected((i) => (ev.key === 'ArrowDown' ? Math.min(rows.length - 1, i + 1) : Math.max(0, i - 1)));
    } else if (ev.key === 'Enter') {
      ev.preventDefault();
      const row = rows[selected];
      if (row) runRow(row, aside || ev.metaKey || ev.ctrlKey);
    }
  };

  return (
    <Modal label={tr('palette.aria')} onClose={close} width={560} top={0.16}>
      <div
        className="flex h-12 shrink-0 items-center gap-2.5 border-b border-line px-4"
        data-testid="command-palette"
        data-aside={aside ? 'true' : 'false'}
      >
        {aside ? (
          <IconLayoutColumns size={16} className="shrink-0 text-muted" />
        ) : (
          <IconSearch size={16} className="shrink-0 text-muted" />
        )}
        <input
          ref={input}
          value={text}
          onChange={(ev) => setText(ev.target.value)}
          onKeyDown={onKey}
          placeholder={tr('palette.placeholder')}
          aria-label={tr('palette.placeholder')}
          spellCheck={false}
          className="h-12 min-w-0 flex-1 bg-transparent text-[15px] text-ink outline-none placeholder:text-faint"
          data-testid="palette-input"
        />
      </div>
      <div
        ref={list}
        className="max-h-[min(420px,60vh)] overflow-y-auto p-1.5"
        role="listbox"
        aria-label={tr('palette.aria')}
      >
        {rows.length === 0 && (
          <p className="px-3 py-6 text-center text-[13px] text-muted" data-testid="palette-empty">
            {tr('palette.nothingFound', { query: text.trim() })}
          </p>
        )}
        {rows.map((row, i) => (
          <div key={row.id}>
            {row.heading && (
              <h3 className="px-2.5 pt-2 pb-1 text-[11px] font-semibold tracking-[0.06em] text-faint uppercase">
                {row.heading}
              </h3>
            )}
            <div
              role="option"
              aria-selected={i === selected}
              data-row-index={i}
              data-row-id={row.id}
              data-testid="palette-row"
              className={`group flex h-9 cursor-pointer items-center gap-2.5 rounded-md px-2.5 text-[13.5px] ${i === selected ? 'bg-active text-ink' : 'text-ink/90'}`}
              onMouseMove={() => i !== selected && setSelected(i)}
              onClick={() => runRow(row, aside)}
            >
              <span className="shrink-0 text-muted">
                {row.kind === 'note' ? (
                  recent.length && !text.trim() ? (
                    <IconClockHour4 size={15} stroke={1.7} />
                  ) : (
                    <IconFileText size={15} stroke={1.7} />
                  )
                ) : row.kind === 'search' ? (
                  <IconSearch size={15} stroke={1.7} />
                ) : (
                  <IconCommand size={15} stroke={1.7} />
                )}
              </span>
              <span className="min-w-0 shrink truncate">{row.label}</span>
              {row.folder && <span className="min-w-0 shrink-[2] truncate text-[12px] text-faint">{row.folder}</span>}
              <span className="flex-1" />
              {row.hint && (
                <span className="min-w-0 max-w-[45%] shrink truncate text-[12px] text-muted">{row.hint}</span>
              )}
              {row.keys && <Kbd keys={row.keys} />}
              {row.kind === 'note' && i === selected && !aside && (
                <IconArrowRight size={14} className="shrink-0 text-faint" />
              )}
            </div>
          </div>
        ))}
      </div>
    </Modal>
  );
}
