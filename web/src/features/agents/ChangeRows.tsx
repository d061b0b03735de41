// A line comparison drawn as rows: "− " on the removal colour, "+ " on the
// addition colour, unchanged lines faint, and each run of unchanged lines
// left out as "{count} unchanged lines". Lines are text, never markup.
import { useT } from '../../texts';
import type { ChangeRow } from './changeRows';
import './changeRows.css';

const MARK = { del: '− ', add: '+ ', same: '' } as const;

export function ChangeRowsView({ rows, className = '' }: { rows: readonly ChangeRow[]; className?: string }) {
  const t = useT();
  return (
    <div className={`change-rows ${className}`} data-testid="change-rows">
      {rows.map((row, i) =>
        row.kind === 'skip' ? (
          <div key={i} className="change-row diff-skip" data-kind="skip">
            {t('projects.changesSkipped', { count: row.count })}
          </div>
        ) : (
          <div key={i} className={`change-row diff-${row.kind}`} data-kind={row.kind}>
            <span className="change-row-mark">{MARK[row.kind]}</span>
            {/* An empty line keeps its height as one space. */}
            <span className="change-row-text">{row.text === '' ? ' ' : row.text}</span>
          </div>
        ),
      )}
    </div>
  );
}

// The legend above a comparison: "− {before} · + {after}".
export function ChangeLegend({ before, after }: { before: string; after: string }) {
  return (
    <span className="text-[11.5px] text-muted" data-testid="change-legend">
      <span className="change-legend-del">− </span>
      {before}
      {' · '}
      <span className="change-legend-add">+ </span>
      {after}
    </span>
  );
}
