// The settings window's building blocks: a page per section, groups of
// rows in one rounded box, rows with a label, a hint and a control, and free
// rows whose label serves only the search. While a search runs a row that
// does not match is left out; groups and pages with no row left are hidden
// by the stylesheet, which looks for `data-setting-row`.
import { createContext, useContext, type ReactNode } from 'react';
import { holdsQuery } from './search';
import './settings.css';

// The normalised search query, "" for none. Outside the settings window
// (the MCP dialog) there is no search and every row shows.
export const SettingsQuery = createContext('');

interface GroupMatch {
  query: string;
  whole: boolean;
}

const GroupContext = createContext<GroupMatch>({ query: '', whole: true });

function useRowShown(...texts: unknown[]): boolean {
  const { query, whole } = useContext(GroupContext);
  return whole || holdsQuery(query, ...texts);
}

export function Page({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="settings-page" data-section={id} aria-label={title}>
      <h2 className="mb-5 text-[20px] font-semibold tracking-[-0.01em] text-ink">{title}</h2>
      {children}
    </section>
  );
}

export function Group({
  title,
  hint,
  keywords,
  children,
}: {
  title: string;
  hint?: ReactNode;
  keywords?: string;
  children: ReactNode;
}) {
  const query = useContext(SettingsQuery);
  const whole = query === '' || holdsQuery(query, title, hint, keywords);
  return (
    <section className="settings-group mb-6" aria-label={title}>
      <h3 className="mb-1.5 px-1 text-[12px] font-semibold text-muted">{title}</h3>
      {hint !== undefined && <p className="mb-2 px-1 text-[12px] leading-[1.45] text-faint">{hint}</p>}
      <div className="overflow-hidden rounded-xl border border-line bg-bg">
        <GroupContext.Provider value={{ query, whole }}>{children}</GroupContext.Provider>
      </div>
    </section>
  );
}

interface RowProps {
  label: ReactNode;
  hint?: ReactNode;
  keywords?: string;
  // The label's tooltip, when it shortens something.
  labelTitle?: string;
  // A lower row, for long lists of short entries.
  dense?: boolean;
  children?: ReactNode;
}

export function Row({ label, hint, keywords, labelTitle, dense = false, children }: RowProps) {
  if (!useRowShown(label, hint, keywords)) return null;
  return (
    <div
      data-setting-row=""
      data-label={typeof label === 'string' ? label : undefined}
      className={`settings-row flex items-center gap-4 px-4 ${dense ? 'min-h-[40px] py-1.5' : 'min-h-[52px] py-2.5'}`}
    >
      <div className="min-w-0 flex-1">
        <div className="text-[13px] text-ink" title={labelTitle}>
          {label}
        </div>
        {hint !== undefined && hint !== null && (
          <div className="mt-0.5 text-[12px] leading-[1.45] [overflow-wrap:anywhere] text-muted">{hint}</div>
        )}
      </div>
      {children !== undefined && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}

export function FreeRow({ label, keywords, children }: { label: string; keywords?: string; children: ReactNode }) {
  if (!useRowShown(label, keywords)) return null;
  return (
    <div data-setting-row="" data-label={label} className="settings-row px-4 py-3">
      {children}
    </div>
  );
}
