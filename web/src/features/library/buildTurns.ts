// Miniature pages are built one per frame: each is a page of real text to
// lay out, and a fast scroll through a folder of thousands of notes brings
// several into reach every frame. A card shows its title until its turn.
import { useEffect, useState } from 'react';

const waiting = new Set<() => void>();
let frame = 0;

function grantOne() {
  frame = 0;
  const next = waiting.values().next();
  if (!next.done) {
    waiting.delete(next.value);
    next.value();
  }
  if (waiting.size > 0) frame = requestAnimationFrame(grantOne);
}

/** Whether the caller may build what it `wants` to: at once never, on a later frame in the order asked. */
export function useBuildTurn(wants: boolean): boolean {
  const [built, setBuilt] = useState(false);
  useEffect(() => {
    if (!wants || built) return;
    const grant = () => setBuilt(true);
    waiting.add(grant);
    if (!frame) frame = requestAnimationFrame(grantOne);
    return () => {
      waiting.delete(grant);
    };
  }, [wants, built]);
  return built && wants;
}
