// A row with a switch bound to a read and a write command. It shows the
// fallback until the read answers with a boolean; a change shows at once,
// is told to the other windows when the row has a broadcast field, and is
// put back (and told again) when the write fails.
import { useEffect, useEffectEvent, useRef, useState, type ReactNode } from 'react';
import { broadcastSettings } from '../../lib/broadcast';
import { toastError } from '../../components/toast';
import { Row } from '../../components/settings/layout';
import { Switch } from './Switch';
import { useBroadcast } from './useBroadcast';

export type ToggleField = 'typewriterScroll' | 'paragraphFocus';

interface Props {
  label: string;
  hint?: ReactNode;
  keywords?: string;
  read(): Promise<unknown>;
  write(on: boolean): Promise<unknown>;
  fallback: boolean;
  field?: ToggleField;
}

export function ToggleRow({ label, hint, keywords, read, write, fallback, field }: Props) {
  const [on, setOn] = useState(fallback);
  // Once the user or another window has set the value, a late read must
  // not put an older one back.
  const settled = useRef(false);

  // Read once, when the row is first shown.
  const readOnce = useEffectEvent(read);
  useEffect(() => {
    let live = true;
    readOnce().then(
      (v) => {
        if (live && !settled.current && typeof v === 'boolean') setOn(v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  useBroadcast((change) => {
    const v = field ? change[field] : undefined;
    if (typeof v !== 'boolean') return;
    settled.current = true;
    setOn(v);
  });

  const change = (next: boolean) => {
    const before = on;
    settled.current = true;
    setOn(next);
    if (field) broadcastSettings({ [field]: next });
    write(next).catch((e) => {
      setOn(before);
      if (field) broadcastSettings({ [field]: before });
      toastError(e);
    });
  };

  return (
    <Row label={label} hint={hint} keywords={keywords}>
      <Switch label={label} on={on} onChange={change} />
    </Row>
  );
}
