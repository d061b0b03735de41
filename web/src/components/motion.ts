// Motion presets shared by the interface.
export const EASE_OUT = [0.16, 1, 0.3, 1] as const;
export const DURATION = { quick: 0.09, normal: 0.2, panel: 0.28 } as const;

export const SPRING_PRESS = { type: 'spring', stiffness: 500, damping: 30, mass: 0.6 } as const;
export const SPRING_ROLL = { type: 'spring', stiffness: 460, damping: 30, mass: 0.55 } as const;
export const SPRING_PANEL = { type: 'spring', stiffness: 420, damping: 40, mass: 0.5 } as const;
export const SPRING_HIGHLIGHT = { type: 'spring', stiffness: 360, damping: 32, mass: 0.6 } as const;

export const springByDuration = (duration: number, bounce = 0) =>
  ({ type: 'spring', visualDuration: duration, bounce }) as const;

// Asked on every caret move and selection change: the query is made once
// (per matchMedia, which tests replace) and its answer kept by its change
// event, not parsed and evaluated afresh per call.
let askedOf: unknown = null;
let reduced = false;

export function prefersReducedMotion(): boolean {
  try {
    if (askedOf !== window.matchMedia) {
      const query = window.matchMedia('(prefers-reduced-motion: reduce)');
      reduced = query.matches;
      if (typeof query.addEventListener !== 'function') return reduced;
      askedOf = window.matchMedia;
      query.addEventListener('change', (ev) => {
        if (askedOf === window.matchMedia) reduced = ev.matches;
      });
    }
    return reduced;
  } catch {
    return false;
  }
}
