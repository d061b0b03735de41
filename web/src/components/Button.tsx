import { IconX } from '@tabler/icons-react';
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Tooltip } from './Tooltip';

type Variant = 'primary' | 'outline' | 'ghost' | 'subtle';

const VARIANTS: Record<Variant, string> = {
  primary: 'bg-invert text-invert-ink hover:opacity-90 shadow-sm',
  outline: 'border border-line bg-bg text-ink hover:bg-hover shadow-[0_1px_1px_rgb(0_0_0/0.03)]',
  ghost: 'text-ink hover:bg-hover',
  subtle: 'bg-hover text-ink hover:bg-active',
};

interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: Variant;
  size?: 'sm' | 'md' | 'lg';
}

const SIZES = {
  sm: 'h-7 px-2.5 text-[12.5px] gap-1.5',
  md: 'h-8 px-3 text-[13px] gap-2',
  lg: 'h-11 px-5 text-[14px] gap-2.5',
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'outline', size = 'md', className = '', type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={`press inline-flex shrink-0 items-center justify-center rounded-md font-medium whitespace-nowrap transition-colors duration-100 disabled:pointer-events-none disabled:opacity-45 ${VARIANTS[variant]} ${SIZES[size]} ${className}`}
      {...rest}
    />
  );
});

interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: string;
  children: ReactNode;
  side?: 'top' | 'bottom' | 'left' | 'right';
  active?: boolean;
  small?: boolean;
}

// A square button that shows only its icon; its label is its tooltip and
// accessible name.
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, children, side, active = false, small = false, className = '', type = 'button', ...rest },
  ref,
) {
  return (
    <Tooltip label={label} side={side}>
      <button
        ref={ref}
        type={type}
        className={`press inline-flex ${small ? 'size-6' : 'size-7'} shrink-0 items-center justify-center rounded-md text-muted transition-colors duration-100 hover:bg-hover hover:text-ink disabled:opacity-40 ${active ? 'bg-active text-ink' : ''} ${className}`}
        {...rest}
      >
        {children}
      </button>
    </Tooltip>
  );
});

// The close button in a dialog's header; its label is its tooltip and name.
export function CloseButton({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      className="press flex size-6 shrink-0 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink"
      onClick={onClick}
    >
      <IconX size={14} stroke={1.8} />
    </button>
  );
}
