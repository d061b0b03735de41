// "What {name} changed" for a finished task: the notes the agent wrote
// while doing it on the left, the chosen note's change on the right.
import { IconFileText } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { Button, CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { useT } from '../../texts';
import { AgentBadge } from '../agents/AgentBadge';
import { ChangeLegend, ChangeRowsView } from '../agents/ChangeRows';
import { openNoteAtTop } from '../agents/openNote';
import { baseName, stripNoteExt } from '../../models/tree/treeModel';
import type { Issue } from './issues';
import { closedMs, loadTaskChanges, type ChangedNote } from './taskChanges';
import { plainTitle } from './titleParts';

export function TaskChangesDialog({ issue, onClose }: { issue: Issue; onClose(): void }) {
  const t = useT();
  // undefined while asking; null when nothing is on record.
  const [notes, setNotes] = useState<ChangedNote[] | null | undefined>(() =>
    issue.doneBy && closedMs(issue.closed) !== null ? undefined : null,
  );
  const [chosen, setChosen] = useState(0);
  useEffect(() => {
    let live = true;
    void loadTaskChanges(issue).then((n) => live && setNotes(n));
    return () => {
      live = false;
    };
  }, [issue]);

  const name = issue.doneBy ?? '';
  const title = t('projects.changesTitle', { name });
  const open = (rel: string) => {
    openNoteAtTop(rel);
    onClose();
  };
  const note = notes?.[chosen] ?? null;

  const message = notes === null ? t('projects.changesHint') : notes?.length === 0 ? t('projects.changesNone') : null;
  return (
    <Modal label={title} onClose={onClose} width={notes && notes.length ? 860 : 480} top={0.12}>
      <div
        className="flex max-h-[72vh] min-h-0 flex-col"
        data-testid="task-changes"
        data-state={notes === undefined ? 'loading' : notes === null ? 'none' : String(notes.length)}
      >
        <header className="flex shrink-0 items-start gap-2 border-b border-line px-4 py-3">
          {name && <AgentBadge name={name} size={16} className="mt-0.5 text-ink" />}
          <div className="min-w-0 flex-1">
            <h2 className="truncate text-[14px] font-semibold">{title}</h2>
            <p className="truncate text-[12px] text-muted" data-testid="task-changes-task">
              {plainTitle(issue.title)}
            </p>
          </div>
          <CloseButton label={t('common.close')} onClick={onClose} />
        </header>
        {message && (
          <p className="px-4 py-5 text-[13px] leading-5 text-muted" data-testid="task-changes-message">
            {message}
          </p>
        )}
        {notes && notes.length > 0 && (
          <div className="flex min-h-0 flex-1">
            <ul className="w-[240px] shrink-0 overflow-y-auto border-r border-line p-2" aria-label={title}>
              {notes.map((n, i) => (
                <li key={n.rel}>
                  <button
                    type="button"
                    title={n.rel}
                    aria-current={i === chosen ? 'true' : undefined}
                    className={`press flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-[12.5px] ${i === chosen ? 'bg-active text-ink' : 'text-ink/90 hover:bg-hover'}`}
                    data-testid="task-change-note"
                    data-rel={n.rel}
                    onClick={() => setChosen(i)}
                    onDoubleClick={() => open(n.rel)}
                  >
                    <IconFileText size={14} stroke={1.8} className="shrink-0 text-muted" aria-hidden />
                    <span className="min-w-0 flex-1 truncate">{stripNoteExt(baseName(n.rel))}</span>
                    {n.rows ? (
                      <span className="shrink-0 text-[11px] tabular-nums" data-testid="task-change-counts">
                        <span className="change-legend-add">+{n.added}</span>{' '}
                        <span className="change-legend-del">−{n.removed}</span>
                      </span>
                    ) : (
                      <span className="shrink-0 text-[11px] text-faint">{t('projects.changesUnknown')}</span>
                    )}
                  </button>
                </li>
              ))}
            </ul>
            {note && (
              <div className="flex min-w-0 flex-1 flex-col">
                <div className="flex shrink-0 items-center gap-3 px-4 pt-2.5 pb-2">
                  <span className="min-w-0 flex-1 truncate text-[12px] text-muted" title={note.rel}>
                    {note.rel}
                  </span>
                  <ChangeLegend before={t('projects.changesBefore')} after={t('projects.changesAfter')} />
                  <Button size="sm" variant="outline" data-testid="task-change-open" onClick={() => open(note.rel)}>
                    {t('projects.changesOpen')}
                  </Button>
                </div>
                <div className="mx-4 mb-4 min-h-0 flex-1 overflow-auto rounded-md border border-line bg-bg py-1.5">
                  {note.rows ? (
                    <ChangeRowsView rows={note.rows} />
                  ) : (
                    <p className="px-3 py-2 text-[12.5px] text-muted">{t('projects.changesPruned')}</p>
                  )}
                </div>
              </div>
            )}
          </div>
        )}
      </div>
    </Modal>
  );
}
