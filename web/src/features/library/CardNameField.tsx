// A card's name as a field while it is renamed: Enter or leaving it keeps
// the name, Escape drops the change.
import { useNameField } from '../../components/useNameField';

export function CardNameField({ initial, onDone }: { initial: string; onDone(name: string | null): void }) {
  const field = useNameField(onDone);
  return (
    <input
      ref={field.ref}
      defaultValue={initial}
      data-testid="library-rename"
      className="w-full rounded border border-line bg-bg px-1 text-[13px] font-semibold text-ink outline-none focus:border-ink/40"
      onPointerDown={(ev) => ev.stopPropagation()}
      onClick={(ev) => ev.stopPropagation()}
      onKeyDown={(ev) => field.onKeyDown(ev, ev.currentTarget.value)}
      onBlur={(ev) => field.finish(ev.currentTarget.value)}
    />
  );
}
