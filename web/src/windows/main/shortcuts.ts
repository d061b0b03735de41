// The main window's keyboard shortcuts: a key is looked up in the table of
// actions. ⌘ is the Command key; the Control key serves equally.
import { actionForPress, currentActionState, keyOf, pressOf } from '../../features/shortcuts/actions';

// Returns whether the key was taken; a key that is not is left to the page.
// A held key's repeats are taken but only zoom acts on them: on a machine
// that stalls between a key's press and its release the display repeats the
// key, and a toggle such as the palette's would then flip back and forth and
// end wherever the last repeat left it.
export function handleMainKey(ev: KeyboardEvent): boolean {
  const action = actionForPress(pressOf(ev));
  if (!action?.run) return false;
  if (action.when && !action.when(currentActionState())) return false;
  if (ev.repeat && !action.repeats) return true;
  action.run(keyOf(ev));
  return true;
}
