// The dot after a tree row: a note an agent changed since the user last
// looked, or a folder that holds one. The tree looks up `who` for all its
// rows at once (`reviewOf`).
import { useT } from '../../texts';

export function ReviewDot({ who, folder }: { who: string; folder: boolean }) {
  const t = useT();
  const label = folder ? t('review.folder') : t('review.note', { who });
  return (
    <span
      className="size-1.5 shrink-0 rounded-full bg-accent"
      title={label}
      aria-label={label}
      role="img"
      data-testid="review-dot"
    />
  );
}
