// Follows the settings other windows broadcast while the calling view is
// shown; a subscription that completes after the view went is ended at once.
import { useEffect, useRef } from 'react';
import { listenSettings, type SettingsChange } from '../../lib/broadcast';

export function useBroadcast(handler: (change: SettingsChange) => void): void {
  const current = useRef(handler);
  current.current = handler;
  useEffect(() => {
    let stopped = false;
    let unlisten: (() => void) | null = null;
    void listenSettings((change) => current.current(change)).then((u) => {
      if (stopped) u();
      else unlisten = u;
    });
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, []);
}
