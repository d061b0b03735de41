// The status bar's update button: shown from the moment a newer version is
// offered until the restart.
import { IconDownload, IconLoader2, IconRotateClockwise } from '@tabler/icons-react';
import { Tooltip } from '../../components/Tooltip';
import { useT } from '../../texts';
import { useUpdaterStore } from './updaterStore';

export function UpdateButton() {
  const t = useT();
  const status = useUpdaterStore((s) => s.status);
  const version = useUpdaterStore((s) => s.version);
  const progress = useUpdaterStore((s) => s.progress);
  if (status !== 'available' && status !== 'downloading' && status !== 'ready' && status !== 'installing') return null;

  const busy = status === 'downloading' || status === 'installing';
  const label =
    status === 'downloading'
      ? progress === null
        ? t('sidebar.update.downloading')
        : t('sidebar.update.downloadingPercent', { progress: Math.round(progress) })
      : status === 'installing'
        ? t('sidebar.update.restarting')
        : status === 'ready'
          ? t('sidebar.update.restart')
          : t('sidebar.update.toVersion', { version: version ?? '' });
  const run = () => {
    const store = useUpdaterStore.getState();
    void (store.status === 'ready' ? store.restartAndInstall() : store.download());
  };
  const Icon = busy ? IconLoader2 : status === 'ready' ? IconRotateClockwise : IconDownload;
  return (
    <Tooltip label={label} side="top">
      <button
        type="button"
        aria-label={label}
        disabled={busy}
        data-testid="update-button"
        data-status={status}
        className="press flex h-6 items-center gap-1.5 rounded-md bg-accent/10 px-2 text-[11.5px] font-medium whitespace-nowrap text-accent tabular-nums hover:bg-accent/15 disabled:cursor-default disabled:opacity-80"
        onClick={run}
      >
        <Icon size={13} stroke={2} className={busy ? 'animate-spin motion-reduce:animate-none' : ''} aria-hidden />
        <span>{status === 'available' ? `v${version ?? ''}` : label}</span>
      </button>
    </Tooltip>
  );
}
