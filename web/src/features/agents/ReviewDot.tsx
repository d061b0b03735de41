// The dot after a tree row: a note an agent changed since the user last
// looked, or a folder that holds one.
import { useT } from '../../texts';
import { folderHoldsPending, pendingAgent, useReviewStore } from './reviewStore';

export function ReviewDot({ rel, folder }: { rel: string; folder: boolean }) {
  const t = useT();
  // A primitive, so a row redraws only when its own answer changes.
  const who = useReviewStore((s) =>
    folder ? (folderHoldsPending(s.pending, rel) ? '' : null) : pendingAgent(s.pending, rel),
  );
  if (who === null) return null;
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
