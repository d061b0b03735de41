// Two to five buttons of equal width, one of them pressed; the pressed one
// is marked by a background that slides to it. Arrow keys move the choice
// as in any radio group.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface Segment<V extends string> {
  value: V;
  label: string;
  icon?: ReactNode;
}

interface Props<V extends string> {
  label: string;
  value: V;
  options: readonly Segment<V>[];
  onChange(value: V): void;
  disabled?: boolean;
}

export function Segmented<V extends string>({ label, value, options, onChange, disabled = false }: Props<V>) {
  const box = useRef<HTMLDivElement | null>(null);
  const index = Math.max(
    0,
    options.findIndex((o) => o.value === value),
  );
  const pressed = options.some((o) => o.value === value);

  const onKeyDown = (ev: KeyboardEvent) => {
    const step =
      ev.key === 'ArrowRight' || ev.key === 'ArrowDown' ? 1 : ev.key === 'ArrowLeft' || ev.key === 'ArrowUp' ? -1 : 0;
    if (step === 0) return;
    ev.preventDefault();
    const next = (index + step + options.length) % options.length;
    onChange(options[next].value);
    box.current?.querySelectorAll<HTMLButtonElement>('[role="radio"]')[next]?.focus();
  };

  return (
    <div
      ref={box}
      role="radiogroup"
      aria-label={label}
      aria-disabled={disabled || undefined}
      className="relative grid auto-cols-fr grid-flow-col rounded-lg bg-hover p-0.5"
      onKeyDown={onKeyDown}
    >
      {pressed && (
        <span
          aria-hidden
          className="segmented-thumb absolute top-0.5 bottom-0.5 left-0.5 rounded-md bg-bg shadow-[0_1px_2px_rgb(0_0_0/0.12)] dark:bg-active"
          style={{ width: `calc((100% - 4px) / ${options.length})`, transform: `translateX(${index * 100}%)` }}
        />
      )}
      {options.map((o, i) => {
        const on = o.value === value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={on}
            data-value={o.value}
            disabled={disabled}
            tabIndex={on || (!pressed && i === 0) ? 0 : -1}
            className={`relative z-[1] flex h-7 min-w-[72px] items-center justify-center gap-1.5 rounded-md px-3 text-[12.5px] whitespace-nowrap transition-colors duration-100 disabled:opacity-45 ${on ? 'font-medium text-ink' : 'text-muted hover:text-ink'}`}
            onClick={() => onChange(o.value)}
          >
            {o.icon}
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
