// The mark of a note an agent is reading or changing right now: its badge,
// muted while changing, faint while reading, gone a minute after.
import { Tooltip } from '../../components/Tooltip';
import { useT } from '../../texts';
import { AgentBadge } from './AgentBadge';
import { useActivityStore } from './activityStore';
import type { Touch } from './activity';

export function TouchBadge({ rel, withText = false }: { rel: string; withText?: boolean }) {
  const touch = useActivityStore((s) => s.touched[rel]);
  return touch ? <TouchMark touch={touch} withText={withText} /> : null;
}

// The badge of a touch a list looked up itself, for all its rows at once.
export function TouchMark({ touch, withText = false }: { touch: Touch; withText?: boolean }) {
  const t = useT();
  const label = t(touch.edit ? 'activity.touchEdit' : 'activity.touchRead', { who: touch.agent });
  return (
    <Tooltip label={label}>
      <span
        className={`inline-flex min-w-0 shrink-0 items-center gap-1 text-[11.5px] ${touch.edit ? 'text-muted' : 'text-faint'}`}
        aria-label={label}
        role="status"
        data-testid="touch-badge"
        data-edit={touch.edit ? 'true' : 'false'}
      >
        <AgentBadge name={touch.agent} size={11} />
        {withText && <span className="min-w-0 truncate">{label}</span>}
      </span>
    </Tooltip>
  );
}
