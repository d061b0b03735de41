// The keys of a field that renames an entry in place. The field takes the
// focus with its text selected; Enter or leaving it keeps the name, Escape
// drops it. Only the first of these counts, so the blur of a field going
// away after Escape renames nothing. Keys stop at the field, so the list
// around it does not act on them (Delete there would trash the entry being
// renamed).
import { useEffect, useRef } from 'react';

export function useNameField(onDone: (name: string | null) => void) {
  const ref = useRef<HTMLInputElement | null>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (name: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(name);
  };
  const onKeyDown = (ev: React.KeyboardEvent<HTMLInputElement>, text: string) => {
    ev.stopPropagation();
    if (ev.key === 'Enter') finish(text);
    else if (ev.key === 'Escape') finish(null);
  };
  return { ref, finish, onKeyDown };
}
