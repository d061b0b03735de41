// A request of the tab store is served once, by its nonce; requests made
// before the pane existed are not its own, unless `oldOnes` says they are
// (a title focus for the note the pane was just opened for).
import { useEffect, useRef } from 'react';

export function useRequest<R extends { nonce: number; key?: string }>(
  req: R | null,
  mine: (r: R) => boolean,
  serve: (r: R) => void,
  oldOnes = false,
) {
  const served = useRef(oldOnes ? 0 : (req?.nonce ?? 0));
  useEffect(() => {
    if (!req || req.nonce <= served.current || !mine(req)) return;
    served.current = req.nonce;
    serve(req);
  });
}
