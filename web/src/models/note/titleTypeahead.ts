// Keys typed between asking for a new note and its title field taking the
// focus. The note is made, listed and loaded in several round trips to the
// back end; until its title takes over, the keys belong to that title, not
// to whatever held the focus before (the previous note's editor), however
// long the round trips take.

interface Typeahead {
  text: string;
  /** Enter or Escape was typed: the title is to be left once it has the text. */
  done: boolean;
}

let current: Typeahead | null = null;
let stopListening: (() => void) | null = null;
let safety: ReturnType<typeof setTimeout> | undefined;

// Only a note that never gets a title (the request lost on the way) lets
// the keys go again this way; a slow back end still ends in the title.
const GIVE_UP_MS = 15_000;

function onKey(ev: KeyboardEvent): void {
  const t = current;
  if (!t || ev.isComposing || ev.ctrlKey || ev.metaKey || ev.altKey) return;
  // Nothing of it reaches what had the focus.
  ev.preventDefault();
  ev.stopImmediatePropagation();
  if (t.done) return;
  if (ev.key === 'Enter') t.done = true;
  else if (ev.key === 'Backspace') t.text = t.text.slice(0, -1);
  else if (ev.key === 'Escape') {
    t.text = '';
    t.done = true;
  } else if ([...ev.key].length === 1) t.text += ev.key;
}

/** Starts holding the keys for the title of a note about to open. */
export function holdTitleKeys(): void {
  endTitleKeys();
  current = { text: '', done: false };
  // The previous note's editor is left at once, so no key lands there.
  const focused = document.activeElement;
  if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
  const cancel = () => endTitleKeys();
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('pointerdown', cancel, true);
  stopListening = () => {
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('pointerdown', cancel, true);
  };
  safety = setTimeout(cancel, GIVE_UP_MS);
}

/** Whether keys are being held for a title now. */
export function holdingTitleKeys(): boolean {
  return current !== null;
}

/** The title field took the focus: what was typed for it, and the holding ends. */
export function takeTitleKeys(): Typeahead | null {
  const t = current;
  endTitleKeys();
  return t && (t.text !== '' || t.done) ? t : null;
}

/** The note could not be made: the keys go where the focus is again. */
export function endTitleKeys(): void {
  current = null;
  stopListening?.();
  stopListening = null;
  clearTimeout(safety);
}
