// The status bar's agent items: the line saying what the newest active
// agent is doing, and the agent server indicator. While they are shown the
// server status is kept fresh and, while an agent is connected, the
// activity log is read every 2 s.
import { IconListDetails, IconPlug } from '@tabler/icons-react';
import { motion } from 'motion/react';
import { useEffect, useState } from 'react';
import { Tooltip } from '../../components/Tooltip';
import { prefersReducedMotion } from '../../components/motion';
import { onRequest } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { activeAgents, activitySentence, eventNote } from './activity';
import { ACTIVITY_POLL_MS, useActivityStore } from './activityStore';
import { AgentBadge } from './AgentBadge';
import { connectionState, isConnected, mcpIndicatorLabel, useMcpStatus, type McpStatus } from './mcpStore';
import { openNoteAtTop } from './openNote';

// The status line re-checks who is active this often.
export const STATUS_RECHECK_MS = 5_000;

function useActivityPolling(connected: boolean) {
  const root = useVaultStore((s) => (s.status === 'ready' ? s.root : ''));
  useEffect(() => {
    if (!root || !connected) return;
    const tick = () => {
      if (document.visibilityState === 'visible') void useActivityStore.getState().poll(root);
    };
    tick();
    const timer = setInterval(tick, ACTIVITY_POLL_MS);
    // An outside change may be an agent's: no need to wait for the next tick.
    const unsubscribe = onRequest((s) => s.notesChangedReq, tick);
    return () => {
      clearInterval(timer);
      unsubscribe();
    };
  }, [root, connected]);
}

function AgentStatusLine() {
  const t = useT();
  const seq = useActivityStore((s) => s.seq);
  const presence = useActivityStore((s) => s.presence);
  const anyTouched = useActivityStore((s) => Object.keys(s.touched).length > 0);
  const [now, setNow] = useState(() => Date.now());
  const active = activeAgents(presence, now);
  const someoneActive = active.length > 0;

  useEffect(() => setNow(Date.now()), [seq, presence]);
  useEffect(() => {
    if (!someoneActive) return;
    const timer = setInterval(() => setNow(Date.now()), STATUS_RECHECK_MS);
    return () => clearInterval(timer);
  }, [someoneActive]);
  useEffect(() => {
    if (!anyTouched) return;
    const timer = setInterval(() => useActivityStore.getState().prune(), STATUS_RECHECK_MS);
    return () => clearInterval(timer);
  }, [anyTouched]);

  if (!someoneActive) return null;
  const lead = active[0];
  const rel = eventNote(lead.last);
  const others = active.length - 1;
  const openWindow = () => useActivityStore.getState().setWindowOpen(true);
  return (
    <span className="flex min-w-0 items-center gap-0.5" data-testid="agent-status-line" data-seq={seq}>
      <Tooltip label={rel ?? t('activity.title')} side="top">
        <button
          type="button"
          className="press flex h-6 max-w-[320px] min-w-0 items-center gap-1.5 rounded-md px-1.5 text-[11.5px] text-muted hover:bg-hover hover:text-ink"
          onClick={() => (rel ? openNoteAtTop(rel) : openWindow())}
        >
          <motion.span
            key={seq}
            className="flex shrink-0"
            initial={prefersReducedMotion() ? false : { scale: 1.35 }}
            animate={{ scale: 1 }}
            transition={{ type: 'spring', stiffness: 420, damping: 18 }}
          >
            <AgentBadge name={lead.agent} size={12} />
          </motion.span>
          <span className={`min-w-0 truncate ${lead.status ? '' : 'italic'}`} data-testid="agent-status-text">
            {lead.status
              ? t('activity.status', { who: lead.agent, text: lead.status })
              : activitySentence(lead.last, t)}
          </span>
          {others > 0 && <span className="shrink-0 tabular-nums">+{others}</span>}
        </button>
      </Tooltip>
      <Tooltip label={t('activity.title')} side="top">
        <button
          type="button"
          aria-label={t('activity.title')}
          className="press flex size-6 shrink-0 items-center justify-center rounded-md text-muted hover:bg-hover hover:text-ink"
          onClick={openWindow}
        >
          <IconListDetails size={14} stroke={1.8} />
        </button>
      </Tooltip>
    </span>
  );
}

function McpIndicator({ status }: { status: McpStatus | null }) {
  const t = useT();
  const label = mcpIndicatorLabel(status, t);
  const connected = isConnected(connectionState(status));
  return (
    <Tooltip label={label} side="top">
      <button
        type="button"
        aria-label={label}
        data-testid="mcp-indicator"
        data-state={connectionState(status)}
        className={`press flex size-6 shrink-0 items-center justify-center rounded-md hover:bg-hover ${connected ? 'text-success' : 'text-faint hover:text-ink'}`}
        onClick={() => useUiStore.getState().setMcpOpen(true)}
      >
        <IconPlug size={14} stroke={1.8} />
      </button>
    </Tooltip>
  );
}

export function AgentStatusItems() {
  const status = useMcpStatus();
  useActivityPolling(isConnected(connectionState(status)));
  return (
    <>
      <AgentStatusLine />
      <McpIndicator status={status} />
    </>
  );
}
