import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

interface Props {
  onClose(): void;
  label: string;
  width?: number;
  // The most of the window's width it may take; 32 px less than it unless told.
  maxWidth?: string;
  // How far down the window the dialog starts, as a share of its height.
  top?: number;
  children: ReactNode;
}

// The dialogs open now, the topmost last.
const openModals: HTMLElement[] = [];

// A dialog over a lightly blurred backdrop. It focuses its first enabled
// control, keeps Tab inside, closes on Escape or a press on the backdrop,
// and gives the focus back to where it was. Focus that something else
// moves out of the topmost dialog (a notification that hands it back to
// the editor it came from) is brought back, so keys never reach what the
// dialog covers.
export function Modal({ onClose, label, width = 440, maxWidth, top = 0.14, children }: Props) {
  const box = useRef<HTMLDivElement | null>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const el = box.current;
    const before = document.activeElement as HTMLElement | null;
    const focusFirst = () => (el?.querySelector<HTMLElement>(FOCUSABLE) ?? el)?.focus();
    if (!el) return;
    // On the stack first: a dialog below must not take back the focus this one takes.
    openModals.push(el);
    const topmost = () => openModals[openModals.length - 1] === el;
    const onFocusIn = (ev: FocusEvent) => {
      if (topmost() && ev.target instanceof Node && !el.contains(ev.target)) focusFirst();
    };
    // Escape with the focus nowhere (its element went away) still closes.
    const onKey = (ev: KeyboardEvent) => {
      if (ev.key !== 'Escape' || ev.defaultPrevented || !topmost() || el.contains(document.activeElement)) return;
      ev.preventDefault();
      close.current();
    };
    // Listening before taking the focus: what hands it elsewhere as this
    // dialog takes it is caught too.
    document.addEventListener('focusin', onFocusIn);
    window.addEventListener('keydown', onKey);
    focusFirst();
    return () => {
      document.removeEventListener('focusin', onFocusIn);
      window.removeEventListener('keydown', onKey);
      openModals.splice(openModals.indexOf(el), 1);
      if (before && document.contains(before)) before.focus();
    };
  }, []);

  const onKeyDown = (ev: React.KeyboardEvent) => {
    if (ev.key === 'Escape') {
      ev.stopPropagation();
      close.current();
      return;
    }
    if (ev.key !== 'Tab' || !box.current) return;
    const items = [...box.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = ev.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 ? 0 : at + 1;
    ev.preventDefault();
    items[next].focus();
  };

  return createPortal(
    <div
      className="fixed inset-0 z-[900] bg-black/15 backdrop-blur-[2px] dark:bg-black/35"
      onMouseDown={(ev) => {
        if (ev.target === ev.currentTarget) close.current();
      }}
      onKeyDown={onKeyDown}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        className="modal-in mx-auto flex max-w-[calc(100vw-32px)] flex-col overflow-hidden rounded-xl border border-line bg-menu text-ink shadow-[0_24px_64px_-12px_rgb(0_0_0/0.28),0_2px_6px_rgb(0_0_0/0.08)] outline-none"
        style={{ width, maxWidth, marginTop: `${top * 100}vh` }}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
