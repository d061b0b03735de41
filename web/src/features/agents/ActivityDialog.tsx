// The agent activity window: the notes waiting for review, then what
// agents did, by day and by stretch of work, each edit with its changes.
import { Fragment, memo, startTransition, useDeferredValue, useEffect, useMemo, useState } from 'react';
import { CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { Tooltip } from '../../components/Tooltip';
import { notify, toastError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { useLanguage, useT, type Translate } from '../../texts';
import {
  activityClass,
  activitySentence,
  dayHeading,
  eventNote,
  parseEvents,
  shortName,
  stretchesOf,
  stretchLength,
  stretchSummary,
  type AgentEvent,
  type Stretch,
} from './activity';
import { useActivityStore } from './activityStore';
import { AgentBadge } from './AgentBadge';
import { useChangeView } from './changeView';
import { clockTime } from './clock';
import { openNoteAtTop } from './openNote';
import { useReviewStore } from './reviewStore';

// The window loads this many of the newest events.
export const WINDOW_EVENTS = 400;

const close = () => useActivityStore.getState().setWindowOpen(false);

// Rows out of view are laid out and painted only when scrolled to: an agent
// at work can leave hundreds of them.
const OFFSCREEN_ROW = { contentVisibility: 'auto', containIntrinsicSize: 'auto 28px' } as const;
const OFFSCREEN_STRETCH = { contentVisibility: 'auto', containIntrinsicSize: 'auto 120px' } as const;

function openAndClose(rel: string) {
  openNoteAtTop(rel);
  close();
}

async function seeChanges(ev: Extract<AgentEvent, { kind: 'write' }>, t: Translate) {
  try {
    const [before, after] = await commandClient.agentWriteChange(ev.rel, ev.before, ev.at);
    if (typeof before !== 'string' || typeof after !== 'string') {
      notify(t('projects.changesPruned'));
      return;
    }
    useChangeView.getState().show({ rel: ev.rel, by: ev.agent, before, after, at: ev.at });
  } catch (e) {
    toastError(e);
  }
}

const ReviewRow = memo(function ReviewRow({ rel, agent, at }: { rel: string; agent: string; at: number }) {
  return (
    <li style={OFFSCREEN_ROW}>
      <button
        type="button"
        title={rel}
        data-testid="review-row"
        data-rel={rel}
        className="press flex h-7 w-full items-center gap-2 rounded-md px-1.5 text-left text-[13px] hover:bg-hover"
        onClick={() => openAndClose(rel)}
      >
        <span className="size-1.5 shrink-0 rounded-full bg-accent" aria-hidden />
        <span className="min-w-0 flex-1 truncate">{shortName(rel)}</span>
        <AgentBadge name={agent} size={12} className="text-muted" title={agent} />
        <span className="shrink-0 text-[11.5px] text-faint tabular-nums">{clockTime(at)}</span>
      </button>
    </li>
  );
});

function ReviewSection() {
  const t = useT();
  // Drawn at a transition's priority, like the events below: a read that
  // brings a hundred writes mounts their rows between frames.
  const pending = useDeferredValue(useReviewStore((s) => s.pending));
  const rows = useMemo(() => Object.entries(pending).sort((a, b) => b[1].at - a[1].at), [pending]);
  if (rows.length === 0) return null;
  return (
    <section className="border-b border-line px-4 pt-3 pb-2.5" data-testid="review-section">
      <div className="mb-1.5 flex items-center justify-between gap-3">
        <h3 className="text-[12px] font-semibold text-ink" title={t('review.hint')}>
          {t('review.title')} · {rows.length}
        </h3>
        <button
          type="button"
          className="press rounded px-1.5 py-0.5 text-[12px] text-muted hover:bg-hover hover:text-ink"
          onClick={() => useReviewStore.getState().markAllSeen()}
        >
          {t('review.allSeen')}
        </button>
      </div>
      <ul>
        {rows.map(([rel, p]) => (
          <ReviewRow key={rel} rel={rel} agent={p.agent} at={p.at} />
        ))}
      </ul>
    </section>
  );
}

// A key for each event of a list that stays the same while newer events
// come in above it, so a line already drawn is kept as it is.
export function eventKeys(events: readonly AgentEvent[]): string[] {
  const seen = new Map<string, number>();
  return events.map((ev) => {
    const base = `${ev.kind}|${ev.at}|${ev.agent}|${ev.kind === 'call' ? ev.tool : ''}|${eventNote(ev) ?? ''}`;
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    return `${base}|${n}`;
  });
}

const sameEvent = (a: AgentEvent, b: AgentEvent) => a === b || JSON.stringify(a) === JSON.stringify(b);

// The window's list with the events of a later read of the log added: those
// the list holds already (a read and the window's own load may overlap) are
// left out, and the oldest leave as the list grows past the window's size.
export function withArrived(list: readonly AgentEvent[], arrived: readonly AgentEvent[]): AgentEvent[] {
  const added = arrived.filter((e) => !list.some((o) => o.at === e.at && sameEvent(o, e)));
  if (added.length === 0) return list as AgentEvent[];
  const next = [...list, ...added].sort((a, b) => a.at - b.at);
  return next.length > WINDOW_EVENTS ? next.slice(next.length - WINDOW_EVENTS) : next;
}

const EventLine = memo(
  function EventLine({ ev }: { ev: AgentEvent }) {
    const t = useT();
    const rel = eventNote(ev);
    const cls = activityClass(ev);
    return (
      <li
        style={OFFSCREEN_ROW}
        className={`group flex min-h-7 items-center gap-2.5 rounded-md px-1.5 text-[12.5px] hover:bg-hover ${cls === 'refused' ? 'opacity-55' : ''}`}
        data-testid="activity-line"
        data-kind={ev.kind}
      >
        <span className="w-14 shrink-0 text-[11.5px] whitespace-nowrap text-faint tabular-nums">
          {clockTime(ev.at)}
        </span>
        <span className="min-w-0 flex-1 truncate text-ink/90" title={rel ?? undefined} data-testid="activity-sentence">
          {activitySentence(ev, t)}
        </span>
        <span className="flex shrink-0 items-center gap-1 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
          {ev.kind === 'write' && (
            <button
              type="button"
              className="press rounded px-1.5 py-0.5 text-[11.5px] text-muted hover:bg-active hover:text-ink"
              data-testid="see-changes"
              onClick={() => void seeChanges(ev, t)}
            >
              {t('activity.changes')}
            </button>
          )}
          {rel && cls !== 'delete' && (
            <button
              type="button"
              title={rel}
              className="press max-w-40 truncate rounded px-1.5 py-0.5 text-[11.5px] text-muted hover:bg-active hover:text-ink"
              onClick={() => openAndClose(rel)}
            >
              {shortName(rel)}
            </button>
          )}
        </span>
      </li>
    );
  },
  (a, b) => sameEvent(a.ev, b.ev),
);

// A stretch whose events are the same objects draws nothing again: only the
// stretch new events went to is drawn when a read brings some.
const sameStretch = (a: { stretch: Stretch }, b: { stretch: Stretch }) =>
  a.stretch.agent === b.stretch.agent &&
  a.stretch.status === b.stretch.status &&
  a.stretch.start === b.stretch.start &&
  a.stretch.end === b.stretch.end &&
  a.stretch.events.length === b.stretch.events.length &&
  a.stretch.events.every((e, i) => e === b.stretch.events[i]);

const StretchBlock = memo(function StretchBlock({ stretch }: { stretch: Stretch }) {
  const t = useT();
  const summary = stretchSummary(stretch, t);
  const keys = eventKeys(stretch.events);
  return (
    <section className="mb-3" style={OFFSCREEN_STRETCH} data-testid="activity-stretch" data-agent={stretch.agent}>
      <header className="flex items-center gap-2 px-1.5 pb-1">
        <AgentBadge name={stretch.agent} size={14} className="text-ink" />
        <span className="shrink-0 text-[13px] font-semibold">{stretch.agent}</span>
        <span className={`min-w-0 flex-1 truncate text-[12.5px] text-muted ${summary.said ? '' : 'italic'}`}>
          {summary.text}
        </span>
        <span className="shrink-0 text-[11.5px] text-faint tabular-nums">
          {clockTime(stretch.start)} · {stretchLength(stretch.end - stretch.start, t)}
        </span>
      </header>
      <ul className="border-l border-line-soft pl-2.5 ml-[13px]">
        {stretch.events.map((ev, i) => (
          <EventLine key={keys[i]} ev={ev} />
        ))}
      </ul>
    </section>
  );
}, sameStretch);

export function ActivityDialog() {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const follow = useActivityStore((s) => s.follow);
  const [events, setEvents] = useState<AgentEvent[] | null>(null);

  // Loaded on opening; after that each read of the log adds what it brought,
  // so an agent writing fast costs only its new lines.
  useEffect(() => {
    let live = true;
    let loaded = false;
    const early: AgentEvent[] = [];
    countUsage('agent_activity');
    const stop = useActivityStore.subscribe((s, before) => {
      if (s.arrivals === before.arrivals) return;
      if (!loaded) early.push(...s.arrived);
      // A transition, so a read bringing many lines is drawn in slices
      // between frames instead of in one long task.
      else startTransition(() => setEvents((list) => withArrived(list ?? [], s.arrived)));
    });
    commandClient.agentActivity(WINDOW_EVENTS).then(
      (list) => {
        if (!live) return;
        loaded = true;
        setEvents(withArrived(parseEvents(list), early));
      },
      () => {
        if (!live) return;
        loaded = true;
        setEvents(withArrived([], early));
      },
    );
    return () => {
      live = false;
      stop();
    };
  }, []);

  const stretches = useMemo(() => stretchesOf(events ?? []), [events]);
  // Each agent's stretches counted from its newest: the stretch an agent is
  // working in keeps its key while its oldest events leave the window.
  const stretchKeys = useMemo(() => {
    const count = new Map<string, number>();
    return stretches.map((s) => {
      const n = count.get(s.agent) ?? 0;
      count.set(s.agent, n + 1);
      return `${s.agent}|${n}`;
    });
  }, [stretches]);

  return (
    <Modal label={t('activity.title')} onClose={close} width={660} top={0.1}>
      <div className="flex max-h-[72vh] min-h-0 flex-col" data-testid="activity-dialog">
        <header className="flex shrink-0 items-center gap-3 border-b border-line px-4 py-3">
          <h2 className="min-w-0 flex-1 text-[14px] font-semibold">{t('activity.title')}</h2>
          <Tooltip label={t('activity.followHint')}>
            <label className="flex cursor-pointer items-center gap-1.5 text-[12.5px] text-muted select-none hover:text-ink">
              <input
                type="checkbox"
                checked={follow}
                data-testid="follow-agents"
                className="accent-[var(--accent)]"
                onChange={(ev) => useActivityStore.getState().setFollow(ev.target.checked)}
              />
              {t('activity.follow')}
            </label>
          </Tooltip>
          <CloseButton label={t('common.close')} onClick={close} />
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto">
          <ReviewSection />
          <div className="px-3 pt-3 pb-1">
            {events !== null && events.length === 0 && (
              <p className="px-1.5 py-6 text-center text-[13px] text-muted" data-testid="activity-empty">
                {t('activity.empty')}
              </p>
            )}
            {stretches.map((s, i) => {
              const day = dayHeading(s.end, language);
              const newDay = i === 0 || dayHeading(stretches[i - 1].end, language) !== day;
              return (
                <Fragment key={stretchKeys[i]}>
                  {newDay && (
                    <h3
                      className="px-1.5 pt-1 pb-1.5 text-[11px] font-semibold tracking-[0.04em] text-faint uppercase"
                      data-testid="activity-day"
                    >
                      {day}
                    </h3>
                  )}
                  <StretchBlock stretch={s} />
                </Fragment>
              );
            })}
          </div>
        </div>
        <footer className="shrink-0 border-t border-line px-4 py-2.5 text-[11.5px] leading-4 text-faint">
          {t('activity.where')}
        </footer>
      </div>
    </Modal>
  );
}
