// The full view's find field with its counter and its toggles, at the top
// left, and the counts at the bottom left.
import type { Ref } from 'react';
import { useT } from '../../texts';

export interface ToolbarProps {
  field: Ref<HTMLInputElement>;
  query: string;
  counter: string | null;
  onQuery: (q: string) => void;
  onFieldKey: (ev: React.KeyboardEvent<HTMLInputElement>) => void;
  hasNodes: boolean;
  grouping: boolean;
  onGrouping: () => void;
  // Null when the toggle is not offered.
  showIsolated: boolean | null;
  onShowIsolated: () => void;
  showAll: boolean | null;
  onShowAll: () => void;
}

function Toggle({ on, label, flip, id }: { on: boolean; label: string; flip: () => void; id: string }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      data-testid={id}
      onClick={flip}
      className={`h-7 rounded-md border px-2.5 text-[12px] transition-colors ${
        on ? 'border-ink/25 bg-sunken text-ink' : 'border-line bg-bg/90 text-muted hover:text-ink'
      }`}
    >
      {label}
    </button>
  );
}

export function GraphToolbar(p: ToolbarProps) {
  const t = useT();
  return (
    <div className="pointer-events-none absolute top-3 left-3 flex flex-wrap items-center gap-2">
      <div className="pointer-events-auto flex h-7 items-center gap-2 rounded-md border border-line bg-bg/90 px-2 focus-within:border-ink/30">
        <input
          ref={p.field}
          value={p.query}
          placeholder={t('graph.search')}
          aria-label={t('graph.search')}
          data-testid="graph-find"
          className="w-44 bg-transparent text-[12.5px] text-ink outline-none placeholder:text-faint"
          onChange={(ev) => p.onQuery(ev.target.value)}
          onKeyDown={p.onFieldKey}
        />
        {p.counter !== null && (
          <span className="text-[11.5px] whitespace-nowrap text-muted tabular-nums" data-testid="graph-find-count">
            {p.counter}
          </span>
        )}
      </div>
      {p.hasNodes && (
        <div className="pointer-events-auto flex flex-wrap gap-2">
          <Toggle on={p.grouping} label={t('graph.groupFolders')} flip={p.onGrouping} id="graph-groups" />
          {p.showIsolated !== null && (
            <Toggle on={p.showIsolated} label={t('graph.showIsolated')} flip={p.onShowIsolated} id="graph-isolated" />
          )}
          {p.showAll !== null && <Toggle on={p.showAll} label={t('graph.showAll')} flip={p.onShowAll} id="graph-all" />}
        </div>
      )}
    </div>
  );
}

export function GraphCounts({ notes, links }: { notes: number; links: number }) {
  const t = useT();
  return (
    <p
      className="pointer-events-none absolute bottom-3 left-3 text-[11.5px] text-muted tabular-nums"
      data-testid="graph-counts"
    >
      {t('graph.counts', { notes, links })}
    </p>
  );
}
