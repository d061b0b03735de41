// The front matter's properties above the rich editor, read-only: lists
// as chips, web addresses as links showing their host. The source editor
// is where they are edited.
import { IconChevronRight } from '@tabler/icons-react';
import { useState } from 'react';
import { useT } from '../../texts';
import type { Property } from './properties';

const capitalised = (key: string) => key.charAt(0).toUpperCase() + key.slice(1);

// The host of a web address without a leading "www."; null for anything else.
export function linkHost(value: string): string | null {
  if (!/^https?:\/\//i.test(value)) return null;
  try {
    return new URL(value).host.replace(/^www\./i, '');
  } catch {
    return null;
  }
}

function Value({ value }: { value: Property['value'] }) {
  if (Array.isArray(value)) {
    return (
      <span className="flex flex-wrap gap-1">
        {value.map((v, i) => (
          <span key={i} className="rounded-full bg-active px-2 py-px text-[12px] text-ink" data-testid="property-chip">
            {v}
          </span>
        ))}
      </span>
    );
  }
  const host = linkHost(value);
  if (host !== null) {
    return (
      <a
        href={value}
        target="_blank"
        rel="noreferrer"
        title={value}
        className="text-muted underline underline-offset-2 hover:text-ink"
      >
        {host}
      </a>
    );
  }
  return <span className="break-words text-ink">{value}</span>;
}

export function PropertiesPanel({ properties }: { properties: Property[] }) {
  const t = useT();
  const [open, setOpen] = useState(true);
  if (properties.length === 0) return null;
  return (
    <section className="mb-5 text-[13px]" data-testid="properties">
      <button
        type="button"
        aria-expanded={open}
        className="flex items-center gap-1 rounded-md py-0.5 pr-1.5 text-[12px] font-medium text-muted hover:text-ink"
        onClick={() => setOpen((o) => !o)}
      >
        <IconChevronRight
          size={13}
          stroke={1.8}
          className={`transition-transform duration-150 ${open ? 'rotate-90' : ''}`}
        />
        {t('editor.properties')}
      </button>
      {/* Folds by its row height, so the rows never jump. */}
      <div
        className={`grid transition-[grid-template-rows,opacity] duration-[160ms] ease-out ${open ? 'grid-rows-[1fr] opacity-100' : 'grid-rows-[0fr] opacity-0'}`}
        inert={!open}
      >
        <dl className="min-h-0 overflow-hidden">
          {properties.map((p, i) => (
            <div key={`${p.key}-${i}`} className="flex items-baseline gap-2 py-1" data-testid="property">
              <dt className="w-24 shrink-0 truncate text-muted">{capitalised(p.key)}</dt>
              <dd className="min-w-0 flex-1">
                <Value value={p.value} />
              </dd>
            </div>
          ))}
        </dl>
      </div>
    </section>
  );
}
