// The task context panel: the section around a task, edited in place and
// saved into its note with a revision check. It slides in at the right of
// the tasks view.
import { IconAlertTriangle, IconExternalLink } from '@tabler/icons-react';
import { useEffect, useLayoutEffect, useReducer, useRef, useState } from 'react';
import { Button, CloseButton } from '../../components/Button';
import { commandClient } from '../../ipc/commands';
import { useTabStore } from '../../stores/tabStore';
import { useT } from '../../texts';
import { stripNoteExt } from '../../models/tree/treeModel';
import { PanelText } from './contextPanel';
import { openIssue } from './openIssue';
import type { TaskPanel } from './tasksStore';

const LINES_ABOVE = 3;
const DEFAULT_LINE_HEIGHT = 20;

export function TaskContextPanel({ panel, onClose }: { panel: TaskPanel; onClose(): void }) {
  const t = useT();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [text] = useState(
    () =>
      new PanelText(
        {
          read: (rel, line) => commandClient.issueContext(rel, line),
          write: (rel, start, end, rev, content) => commandClient.writeIssueContext(rel, start, end, rev, content),
          saved: () => useTabStore.getState().notesChanged(),
        },
        redraw,
      ),
  );
  const area = useRef<HTMLTextAreaElement | null>(null);
  const { rel, line } = panel.target;

  // Another task: what is pending is saved first.
  useEffect(() => {
    void text.show(rel, line);
  }, [text, rel, line]);
  useEffect(() => () => void text.dispose(), [text]);

  // The task's line three lines below the top of the text area.
  const context = text.context;
  useLayoutEffect(() => {
    const el = area.current;
    if (!el || !context) return;
    const lh = parseFloat(getComputedStyle(el).lineHeight);
    const height = Number.isFinite(lh) && lh > 0 ? lh : DEFAULT_LINE_HEIGHT;
    el.scrollTop = Math.max(0, (context.line - context.start - LINES_ABOVE) * height);
  }, [context]);

  const bar =
    text.state === 'conflict' ? t('projects.peekConflict') : text.state === 'failed' ? t('projects.peekFailed') : null;
  return (
    <aside
      className="flex h-full flex-col border-l border-line bg-panel"
      aria-label={t('projects.preview')}
      data-testid="task-panel"
      data-rel={rel}
      data-state={text.state}
    >
      <header className="flex shrink-0 items-start gap-2 px-4 pt-3.5 pb-2.5">
        <div className="min-w-0 flex-1">
          <p className="truncate text-[13px] font-semibold text-ink" title={rel} data-testid="task-panel-note">
            {stripNoteExt(rel)}
          </p>
          <p className="truncate text-[12px] text-muted" data-testid="task-panel-heading">
            {context ? (context.heading ?? t('projects.peekTop')) : ' '}
          </p>
        </div>
        <CloseButton
          label={t('common.close')}
          onClick={() => {
            void text.save();
            onClose();
          }}
        />
      </header>
      {bar && (
        <div
          className="mx-4 mb-2 flex items-start gap-2 rounded-md border border-line bg-sunken px-2.5 py-2 text-[12px] text-ink"
          role="alert"
          data-testid="task-panel-bar"
        >
          <IconAlertTriangle size={14} stroke={1.8} className="mt-px shrink-0 text-danger" aria-hidden />
          <span className="min-w-0 flex-1">{bar}</span>
          <Button
            size="sm"
            variant="outline"
            className="-my-0.5"
            data-testid="task-panel-reload"
            onClick={() => void text.reload()}
          >
            {t('projects.peekReload')}
          </Button>
        </div>
      )}
      <textarea
        ref={area}
        value={text.text}
        disabled={!context}
        spellCheck={false}
        aria-label={stripNoteExt(rel)}
        data-testid="task-panel-text"
        className="mx-4 min-h-0 flex-1 resize-none rounded-md border border-line bg-bg px-3 py-2 font-mono text-[12.5px] leading-5 text-note-ink outline-none focus:border-muted disabled:opacity-60"
        onChange={(ev) => text.edit(ev.target.value)}
        onBlur={() => void text.save()}
        onKeyDown={(ev) => {
          if (ev.key === 'Escape') {
            ev.preventDefault();
            ev.stopPropagation();
            ev.currentTarget.blur();
          } else if ((ev.metaKey || ev.ctrlKey) && !ev.altKey && ev.key.toLowerCase() === 's') {
            ev.preventDefault();
            void text.save();
          }
        }}
      />
      <footer className="flex shrink-0 items-center justify-end gap-2 px-4 py-3">
        <Button
          size="sm"
          variant="ghost"
          data-testid="task-panel-open"
          onClick={() => {
            void text.save().then(() => openIssue(panel.issue));
          }}
        >
          <IconExternalLink size={14} stroke={1.8} />
          {t('projects.peekOpen')}
        </Button>
        <Button
          size="sm"
          variant="outline"
          data-testid="task-panel-close"
          onClick={() => {
            void text.save();
            onClose();
          }}
        >
          {t('common.close')}
        </Button>
      </footer>
    </aside>
  );
}
