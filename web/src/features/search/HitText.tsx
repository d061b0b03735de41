// Text runs with their hits highlighted, drawn as text (never as HTML).
import type { LinePart } from '../../models/search/types';

export function HitText({ parts }: { parts: LinePart[] }) {
  return (
    <>
      {parts.map((p, i) =>
        p.hit ? (
          <mark key={i} className="search-hit rounded-[3px] bg-accent/20 px-[1px] text-ink">
            {p.text}
          </mark>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </>
  );
}
