// A note's history: the snapshots the back end keeps of it, how a chosen
// one differs from the note now, and restoring it. A restore first keeps
// the current text as a snapshot of its own, so it can be undone here too.
import { useEffect, useRef, useState } from 'react';
import { CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import type { SnapshotMeta } from '../../ipc/types';
import { useLanguage, useT } from '../../texts';
import { AgentBadge } from '../agents/AgentBadge';
import { ChangeLegend, ChangeRowsView } from '../agents/ChangeRows';
import { lineDiff, type DiffRow } from '../agents/changeRows';
import { shortMoment } from '../agents/clock';

export interface HistoryDialogProps {
  rel: string;
  onClose(): void;
  // Saves what the pane has not saved yet.
  flushCurrent(): Promise<void>;
  // The note was restored: the pane reloads it without merging.
  onRestored(): Promise<void> | void;
}

export const snapshotWhen = (ms: number, language: string) => shortMoment(ms, language);

export const snapshotSize = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;

export function HistoryDialog({ rel, onClose, flushCurrent, onRestored }: HistoryDialogProps) {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const [list, setList] = useState<SnapshotMeta[] | null>(null);
  const [chosen, setChosen] = useState<number | null>(null);
  const [rows, setRows] = useState<DiffRow[] | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [restoring, setRestoring] = useState(false);
  // Answers for a dialog that closed, or for an entry no longer chosen, are dropped.
  const open = useRef(true);
  const pick = useRef(0);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  useEffect(() => {
    commandClient.noteHistory(rel).then(
      (l) => open.current && setList(Array.isArray(l) ? [...l].sort((a, b) => b.timestamp - a.timestamp) : []),
      () => open.current && setList([]),
    );
  }, [rel]);

  const choose = (timestamp: number) => {
    const mine = ++pick.current;
    setChosen(timestamp);
    setConfirming(false);
    setRows(null);
    Promise.all([commandClient.readHistorySnapshot(rel, timestamp), commandClient.readNote(rel)]).then(
      ([snapshot, current]) => open.current && pick.current === mine && setRows(lineDiff(snapshot, current)),
      () => open.current && pick.current === mine && setRows([]),
    );
  };

  const running = useRef(false);
  const restore = async () => {
    if (chosen === null || running.current) return;
    if (!confirming) {
      setConfirming(true);
      return;
    }
    // Once: a second click before the button shows it is busy does nothing.
    running.current = true;
    setRestoring(true);
    try {
      await flushCurrent();
      await commandClient.snapshotNote(rel);
      const text = await commandClient.readHistorySnapshot(rel, chosen);
      await commandClient.writeNote(rel, text);
      await onRestored();
      if (open.current) onClose();
    } catch (e) {
      toastError(e);
      running.current = false;
      if (open.current) {
        setRestoring(false);
        setConfirming(false);
      }
    }
  };

  return (
    <Modal label={t('history.title')} onClose={onClose} width={860} top={0.1}>
      <div className="flex min-h-0 flex-col" data-testid="history-dialog">
        <header className="flex shrink-0 items-center gap-3 border-b border-line px-4 py-3">
          <h2 className="text-[14px] font-semibold">{t('history.title')}</h2>
          {list && list.length > 0 && (
            <span className="text-[12px] text-muted" data-testid="history-count">
              {t('history.count', { count: list.length })}
            </span>
          )}
          <span className="min-w-0 flex-1 truncate text-right text-[12px] text-faint" title={rel}>
            {rel}
          </span>
          <CloseButton label={t('common.close')} onClick={onClose} />
        </header>
        <div className="flex min-h-0" style={{ height: '68vh' }}>
          <ul className="w-[208px] shrink-0 overflow-y-auto border-r border-line p-1.5" aria-label={t('history.title')}>
            {list?.length === 0 && (
              <li className="px-2 py-3 text-[12.5px] leading-5 text-muted" data-testid="history-empty">
                {t('history.empty')}
              </li>
            )}
            {list?.map((s) => {
              const on = s.timestamp === chosen;
              const byAgent = s.agent ? t('history.byAgent', { who: s.agent }) : null;
              return (
                <li key={s.timestamp}>
                  <button
                    type="button"
                    aria-pressed={on}
                    data-testid="history-entry"
                    data-timestamp={s.timestamp}
                    className={`press mb-0.5 flex w-full flex-col items-start gap-0.5 rounded-md px-2.5 py-1.5 text-left ${on ? 'bg-invert text-invert-ink' : 'text-ink hover:bg-hover'}`}
                    onClick={() => choose(s.timestamp)}
                  >
                    <span className="text-[12.5px] font-medium tabular-nums">
                      {snapshotWhen(s.timestamp, language)}
                    </span>
                    <span className={`text-[11.5px] tabular-nums ${on ? 'opacity-75' : 'text-muted'}`}>
                      {snapshotSize(s.size)}
                    </span>
                    {byAgent && (
                      <span
                        className={`flex max-w-full items-center gap-1 text-[11.5px] ${on ? 'opacity-80' : 'text-muted'}`}
                        title={byAgent}
                      >
                        <AgentBadge name={s.agent!} size={10} />
                        <span className="min-w-0 truncate">{byAgent}</span>
                      </span>
                    )}
                  </button>
                </li>
              );
            })}
          </ul>
          <div className="flex min-w-0 flex-1 flex-col">
            {chosen === null || rows === null ? (
              <p className="m-auto px-6 text-[13px] text-muted" data-testid="history-pick">
                {t('history.pickSnapshot')}
              </p>
            ) : (
              <>
                <div className="flex shrink-0 items-center justify-between gap-3 px-4 py-2.5">
                  <ChangeLegend before={t('history.legendSnapshot')} after={t('history.legendCurrent')} />
                  <button
                    type="button"
                    data-testid="history-restore"
                    data-confirming={confirming ? 'true' : 'false'}
                    // Disabled without losing the focus, so Escape still reaches the dialog.
                    aria-disabled={restoring}
                    className={`press inline-flex h-7 items-center rounded-md px-3 text-[12.5px] font-medium transition-colors aria-disabled:pointer-events-none aria-disabled:opacity-45 ${
                      confirming
                        ? 'bg-danger text-white hover:opacity-90'
                        : 'border border-line bg-bg text-ink hover:bg-hover'
                    }`}
                    onBlur={() => !restoring && setConfirming(false)}
                    onClick={() => void restore()}
                  >
                    {t(confirming ? 'history.confirmRestore' : 'history.restore')}
                  </button>
                </div>
                <div
                  className="mx-4 mb-4 min-h-0 flex-1 overflow-auto rounded-md border border-line bg-bg py-1.5"
                  data-testid="history-diff"
                >
                  <ChangeRowsView rows={rows} />
                </div>
              </>
            )}
          </div>
        </div>
      </div>
    </Modal>
  );
}
