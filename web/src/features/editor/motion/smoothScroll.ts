// Smooth scrolling on a critically damped spring, shared by the editor and
// the note pane. One animation per scroll container: a new target while one
// runs only retargets it, and a hand on the scroll wheel stops it.
import type { EditorView } from '@tiptap/pm/view';
import { prefersReducedMotion } from '../../../components/motion';
import { FrameLoop } from './frameLoop';

interface Spring {
  value: number;
  velocity: number;
  target: number;
  omega: number;
  placed: number;
  loop: FrameLoop;
}

const running = new WeakMap<HTMLElement, Spring>();

/** One step of a critically damped spring toward `target`. */
export function springStep(
  value: number,
  velocity: number,
  target: number,
  omega: number,
  dt: number,
): [number, number] {
  const x = value - target;
  const d = Math.exp(-omega * dt);
  const o = velocity + omega * x;
  return [target + (x + o * dt) * d, (velocity - omega * o * dt) * d];
}

export function springScrollTo(el: HTMLElement, target: number, period = 0.65): void {
  const max = Math.max(0, el.scrollHeight - el.clientHeight);
  const to = Math.min(max, Math.max(0, Math.round(target)));
  const omega = (2 * Math.PI) / period;
  const current = running.get(el);
  if (prefersReducedMotion()) {
    current?.loop.stop();
    running.delete(el);
    el.scrollTop = to;
    return;
  }
  if (current) {
    current.target = to;
    current.omega = omega;
    return;
  }
  if (Math.abs(el.scrollTop - to) < 1) return;
  const s: Spring = {
    value: el.scrollTop,
    velocity: 0,
    target: to,
    omega,
    placed: el.scrollTop,
    loop: new FrameLoop((dt) => {
      // The user scrolled by hand: the hand wins.
      if (Math.abs(el.scrollTop - s.placed) > 2) {
        running.delete(el);
        return false;
      }
      [s.value, s.velocity] = springStep(s.value, s.velocity, s.target, s.omega, dt);
      if (Math.abs(s.value - s.target) < 0.5 && Math.abs(s.velocity) < 12) {
        el.scrollTop = s.target;
        running.delete(el);
        return false;
      }
      el.scrollTop = s.value;
      // The browser may round the offset; what it placed is what the next frame compares.
      s.placed = el.scrollTop;
      return true;
    }),
  };
  running.set(el, s);
  s.loop.start();
}

export type ScrollMode = 'start' | 'center' | 'nearest';

/** Where a container scrolled at `s` with visible height `h` goes to show an element at `y` of height `e`. */
export function scrollTargetFor(mode: ScrollMode, s: number, h: number, y: number, e: number, margin: number): number {
  if (mode === 'start') return y - margin;
  if (mode === 'center') return y - (h - e) / 2;
  if (y >= s + margin && y + e <= s + h - margin) return s;
  return y < s + margin ? y - margin : y + e - h + margin;
}

function scrollableAncestor(el: Element | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

export function scrollElementIntoView(el: Element, mode: ScrollMode = 'center', margin = 0): void {
  const container = scrollableAncestor(el);
  if (!container) {
    el.scrollIntoView({ block: mode, behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
    return;
  }
  const box = el.getBoundingClientRect();
  const y = box.top - container.getBoundingClientRect().top + container.scrollTop;
  springScrollTo(container, scrollTargetFor(mode, container.scrollTop, container.clientHeight, y, box.height, margin));
}

/** Brings the line of `pos` to the middle when it is near an edge of the editor's scroll container or outside it. */
export function revealPosition(view: EditorView, pos: number): void {
  const container = scrollableAncestor(view.dom);
  if (!container) return;
  let line: { top: number; bottom: number };
  try {
    line = view.coordsAtPos(pos);
  } catch {
    return;
  }
  const box = container.getBoundingClientRect();
  const edge = Math.min(80, box.height / 4);
  if (line.top - box.top >= edge && box.bottom - line.bottom >= edge) return;
  const middle = (line.top + line.bottom) / 2 - box.top + container.scrollTop;
  springScrollTo(container, middle - container.clientHeight / 2);
}
