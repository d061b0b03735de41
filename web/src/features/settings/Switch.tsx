// An on/off toggle.
export function Switch({
  label,
  on,
  onChange,
  disabled = false,
}: {
  label: string;
  on: boolean;
  onChange(on: boolean): void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      disabled={disabled}
      className={`relative inline-flex h-[22px] w-[38px] shrink-0 items-center rounded-full p-[2px] transition-colors duration-150 disabled:opacity-45 ${on ? 'bg-accent' : 'bg-ink/20'}`}
      onClick={() => onChange(!on)}
    >
      <span
        aria-hidden
        className={`switch-knob block size-[18px] rounded-full bg-white shadow-[0_1px_2px_rgb(0_0_0/0.25)] ${on ? 'translate-x-[16px]' : 'translate-x-0'}`}
      />
    </button>
  );
}
