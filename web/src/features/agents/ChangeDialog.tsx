// "What {who} changed": one change to a note, before and after, as change
// rows. Opened by the editor's change marks and by the activity window.
import { useMemo } from 'react';
import { CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { useT } from '../../texts';
import { AgentBadge } from './AgentBadge';
import { ChangeLegend, ChangeRowsView } from './ChangeRows';
import { changeRows } from './changeRows';
import { clockTime } from './clock';

// One change: the note, who made it (null: not an agent we know of), the
// two texts and when.
export interface ChangeMark {
  rel: string;
  by: string | null;
  before: string;
  after: string;
  at: number;
}

export function ChangeDialog({ mark, onClose }: { mark: ChangeMark; onClose(): void }) {
  const t = useT();
  const rows = useMemo(() => changeRows(mark.before, mark.after), [mark.before, mark.after]);
  const who = mark.by ?? t('save.someone');
  const title = t('changes.title', { who });
  return (
    <Modal label={title} onClose={onClose} width={760} top={0.12}>
      <div className="flex max-h-[70vh] min-h-0 flex-col" data-testid="change-dialog" data-rel={mark.rel}>
        <header className="flex shrink-0 items-center gap-2 border-b border-line px-4 py-3">
          {mark.by && <AgentBadge name={mark.by} size={16} className="text-ink" />}
          <h2 className="min-w-0 flex-1 truncate text-[14px] font-semibold" data-testid="change-title">
            {title}
          </h2>
          <span className="shrink-0 text-[12px] text-muted tabular-nums" data-testid="change-time">
            {clockTime(mark.at)}
          </span>
          <CloseButton label={t('common.close')} onClick={onClose} />
        </header>
        <div className="flex shrink-0 items-center justify-between gap-3 px-4 pt-2.5 pb-2">
          <span className="min-w-0 truncate text-[12px] text-muted" title={mark.rel}>
            {mark.rel}
          </span>
          <ChangeLegend before={t('projects.changesBefore')} after={t('changes.after')} />
        </div>
        <div className="mx-4 mb-4 min-h-0 flex-1 overflow-auto rounded-md border border-line bg-bg py-1.5">
          <ChangeRowsView rows={rows} />
        </div>
      </div>
    </Modal>
  );
}
