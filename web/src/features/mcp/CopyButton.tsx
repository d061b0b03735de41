// Copies a text; then shows a check mark and "Copied" for 1,400 ms, which
// a new click starts again.
import { IconCheck, IconCopy } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { toastError } from '../../components/toast';
import { useT } from '../../texts';

export const COPIED_MS = 1_400;

export function CopyButton({ text }: { text: string }) {
  const t = useT();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (e) {
      toastError(e);
      return;
    }
    if (timer.current) clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <button
      type="button"
      title={copied ? undefined : t('common.copy')}
      aria-label={copied ? t('common.copied') : t('common.copy')}
      data-testid="copy-snippet"
      data-copied={copied ? '' : undefined}
      className={`press flex h-6 items-center gap-1 rounded-md border border-line bg-menu px-1.5 text-[11.5px] shadow-sm hover:bg-hover ${copied ? 'text-success' : 'text-muted hover:text-ink'}`}
      onClick={() => void copy()}
    >
      {copied ? <IconCheck size={13} stroke={2} /> : <IconCopy size={13} stroke={1.8} />}
      {copied && <span>{t('common.copied')}</span>}
    </button>
  );
}
