// The tasks view: every task of the vault or of one project, as a list
// grouped by note or as a board by status, with the task panel beside it.
// It loads while it is the active pane and again after every change.
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { IconPlus } from '@tabler/icons-react';
import { ContextMenu } from '../../components/ContextMenu';
import { EASE_OUT, prefersReducedMotion } from '../../components/motion';
import { useProjectsStore } from '../../stores/projectsStore';
import { onRequest } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { AddTaskField } from './AddTaskField';
import { setStatus } from './edits';
import {
  boardColumns,
  groupByNote,
  issueKey,
  localDate,
  nextStatus,
  progressOf,
  STATUSES,
  subtaskProgress,
  type Issue,
} from './issues';
import { useTaskKeys, type KeyContext } from './keyboard';
import { openIssue } from './openIssue';
import { useOnlineAgents, useStaleKeys } from './staleClaims';
import { TaskBoard, type BoardActions } from './TaskBoard';
import { TaskChangesDialog } from './TaskChangesDialog';
import { TaskContextPanel } from './TaskContextPanel';
import { TaskList } from './TaskList';
import { taskMenu, projectForIssue } from './taskMenu';
import { TasksHeader } from './TasksHeader';
import { useTasksStore } from './tasksStore';
import './tasks.css';

const FOLLOW_MS = 120;
const NO_GROUPS = groupByNote([], false);
const NO_COLUMNS = boardColumns([]);

const store = useTasksStore.getState;

// One set of actions for the view's life, so rows and cards keep their memo.
const ACTIONS: BoardActions = {
  open: (issue) => openIssue(issue),
  cycle: (issue) => void setStatus(issue, nextStatus(issue.status)),
  menu: (issue, x, y) => store().setMenu({ x, y, key: issueKey(issue) }),
  preview: (issue) => store().openPanel(issue),
  release: (issue) => void setStatus(issue, 'todo'),
  changes: (issue) => store().showChanges(issue),
  add: (status) => store().setAdding(status),
};

function EmptyState({ text }: { text: string }) {
  const t = useT();
  return (
    <div
      className="flex flex-1 flex-col items-center justify-center gap-2 px-8 pb-16 text-center"
      data-testid="tasks-empty"
    >
      <p className="text-[13.5px] text-ink">{text}</p>
      <p className="font-mono text-[11.5px] text-faint">{t('projects.syntax')}</p>
    </div>
  );
}

export function TasksView({ active }: { active: boolean }) {
  const t = useT();
  const selected = useProjectsStore((s) => s.selected);
  const projects = useProjectsStore((s) => s.projects);
  const vaultVersion = useVaultStore((s) => s.vaultVersion);
  const tree = useVaultStore((s) => s.tree);
  const issues = useTasksStore((s) => s.issues);
  const failed = useTasksStore((s) => s.failed);
  const filter = useTasksStore((s) => s.filter);
  const mode = useTasksStore((s) => s.mode);
  const reloads = useTasksStore((s) => s.reloads);
  const cursor = useTasksStore((s) => s.cursor);
  const panel = useTasksStore((s) => s.panel);
  const menu = useTasksStore((s) => s.menu);
  const adding = useTasksStore((s) => s.adding);
  const changesOf = useTasksStore((s) => s.changesOf);

  // A new scope starts from nothing: no list, cursor, panel or field.
  useLayoutEffect(() => {
    const loaded = store().scope;
    if (loaded !== null && loaded !== selected) store().clearForScope();
  }, [selected]);

  useEffect(() => {
    if (active) void store().load();
  }, [active, selected, vaultVersion, reloads]);

  useEffect(
    () =>
      onRequest(
        (s) => s.notesChangedReq,
        (r) => {
          if (r.by !== 'tasks') store().reload();
        },
      ),
    [],
  );

  useOnlineAgents(active, issues, `${reloads}:${vaultVersion}`);
  const stale = useStaleKeys(issues, tree);

  const list = useMemo(() => issues ?? [], [issues]);
  const { done, total } = useMemo(() => progressOf(list), [list]);
  const lastProgress = useRef<ReadonlyMap<string, { done: number; total: number }>>(new Map());
  const progress = useMemo(() => (lastProgress.current = subtaskProgress(list, lastProgress.current)), [list]);
  // Each mode sorts the tasks its own way; only the one shown is made.
  const groups = useMemo(
    () => (mode === 'list' ? groupByNote(list, filter === 'open') : NO_GROUPS),
    [list, filter, mode],
  );
  const columns = useMemo(() => (mode === 'board' ? boardColumns(list) : NO_COLUMNS), [list, mode]);
  const today = localDate();

  const keyContext = useMemo<KeyContext>(
    () =>
      mode === 'board'
        ? { columns: STATUSES.map((s) => columns[s]), sideways: true, addColumn: (c) => c?.status ?? 'todo' }
        : { columns: [groups.flatMap((g) => g.issues)], sideways: false, addColumn: () => 'list' },
    [mode, columns, groups],
  );
  useTaskKeys(active, keyContext);

  // The open panel follows the cursor once it rests.
  useEffect(() => {
    if (!panel || !cursor || cursor === panel.key) return;
    const issue = list.find((i) => issueKey(i) === cursor);
    if (!issue) return;
    const timer = window.setTimeout(() => store().openPanel(issue), FOLLOW_MS);
    return () => window.clearTimeout(timer);
  }, [cursor, panel, list]);

  const menuIssue: Issue | null = menu ? (list.find((i) => issueKey(i) === menu.key) ?? null) : null;
  const canAdd = !!selected && !failed;
  const reduced = useMemo(prefersReducedMotion, []);

  let body: React.ReactNode;
  if (failed) {
    body = (
      <p className="px-5 py-10 text-center text-[13px] text-muted" data-testid="tasks-failed">
        {t('projects.loadFailed')}
      </p>
    );
  } else if (issues === null) {
    body = <div className="flex-1" data-testid="tasks-loading" />;
  } else if (mode === 'board') {
    body = (
      <TaskBoard
        columns={columns}
        cursor={cursor}
        stale={stale}
        progress={progress}
        today={today}
        actions={ACTIONS}
        canAdd={canAdd}
        adding={adding}
      />
    );
  } else {
    const empty =
      list.length === 0
        ? selected
          ? t('projects.noIssues')
          : t('tasks.none')
        : groups.length === 0
          ? t('projects.allDone')
          : null;
    body = (
      <>
        {canAdd && (
          <div className="shrink-0 px-5 pb-2">
            {adding === 'list' ? (
              <AddTaskField status="todo" />
            ) : (
              <button
                type="button"
                className="press flex h-8 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-hover hover:text-ink"
                data-testid="issue-add"
                onClick={() => store().setAdding('list')}
              >
                <IconPlus size={14} stroke={1.8} />
                {t('projects.addTask')}
              </button>
            )}
          </div>
        )}
        {empty ? (
          list.length === 0 ? (
            <EmptyState text={empty} />
          ) : (
            <p className="px-5 py-10 text-center text-[13px] text-muted" data-testid="tasks-empty">
              {empty}
            </p>
          )
        ) : (
          <TaskList groups={groups} cursor={cursor} stale={stale} progress={progress} today={today} actions={ACTIONS} />
        )}
      </>
    );
  }

  return (
    <div
      className="flex h-full min-h-0"
      data-testid="shown-view"
      data-view="projects"
      data-mode={mode}
      data-scope={selected}
    >
      <div className="flex min-w-0 flex-1 flex-col">
        <TasksHeader done={done} total={total} />
        {body}
      </div>
      <AnimatePresence initial={false}>
        {panel && (
          <motion.div
            key="panel"
            className="h-full shrink-0 overflow-hidden"
            style={{ width: 'min(440px, 48%)' }}
            initial={{ opacity: 0, x: 24 }}
            animate={{ opacity: 1, x: 0 }}
            exit={{ opacity: 0, x: 24 }}
            transition={reduced ? { duration: 0 } : { duration: 0.2, ease: EASE_OUT }}
          >
            <TaskContextPanel panel={panel} onClose={() => store().closePanel()} />
          </motion.div>
        )}
      </AnimatePresence>
      {menu && menuIssue && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          items={taskMenu(t, menuIssue, projectForIssue(projects, selected, menuIssue), () => store().reload())}
          onClose={() => store().setMenu(null)}
        />
      )}
      {changesOf && <TaskChangesDialog issue={changesOf} onClose={() => store().showChanges(null)} />}
    </div>
  );
}
