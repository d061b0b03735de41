// The update row of the settings' About section: the running version and
// the updater's state on the left, the one control that state calls for on
// the right. The settings window's store checks only when asked.
import { IconLoader2, IconRefresh } from '@tabler/icons-react';
import { AnimatePresence, motion, useReducedMotion } from 'motion/react';
import type { ReactNode } from 'react';
import { Button } from '../../components/Button';
import { useT } from '../../texts';
import { Row } from '../../components/settings/layout';
import { useUpdaterStore, type UpdaterStatus } from './updaterStore';
import { APP_VERSION } from '../../models/updates/version';

const FADE = { duration: 0.14 };

function Spinner({ size = 14 }: { size?: number }) {
  return <IconLoader2 size={size} stroke={2} className="animate-spin motion-reduce:animate-none" aria-hidden />;
}

export function UpdateRow({ keywords }: { keywords?: string }) {
  const t = useT();
  const status = useUpdaterStore((s) => s.status);
  const version = useUpdaterStore((s) => s.version) ?? '';
  const progress = useUpdaterStore((s) => s.progress);
  const store = useUpdaterStore.getState;
  const still = useReducedMotion();

  const line: Record<UpdaterStatus, string> = {
    available: t('updates.available', { version }),
    downloading: t('updates.downloading', { version }),
    ready: t('updates.ready', { version }),
    installing: t('updates.installing'),
    checking: t('updates.checking'),
    error: t('updates.error'),
    idle: t('updates.currentVersion', { version: APP_VERSION }),
  };

  let control: ReactNode;
  let key: string = status;
  if (status === 'available') {
    control = (
      <Button
        size="sm"
        variant="primary"
        aria-label={t('updates.downloadAria', { version })}
        onClick={() => void store().download()}
      >
        v{version}
      </Button>
    );
  } else if (status === 'downloading') {
    const known = progress !== null;
    const shown = known ? Math.round(progress) : null;
    control = (
      <div className="flex items-center gap-2.5">
        <div
          role="progressbar"
          aria-label={t('updates.downloading', { version })}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={shown ?? undefined}
          aria-valuetext={
            shown === null ? t('sidebar.update.downloading') : t('updates.downloadingAria', { progress: shown })
          }
          className="h-1.5 w-28 overflow-hidden rounded-full bg-hover"
        >
          <div
            className="h-full rounded-full bg-accent transition-[width] duration-200 motion-reduce:transition-none"
            style={{ width: `${known ? progress : 8}%` }}
          />
        </div>
        <span className="w-16 text-right text-[12px] text-muted tabular-nums">
          {shown === null ? t('sidebar.update.downloading') : `${shown}%`}
        </span>
      </div>
    );
  } else if (status === 'ready') {
    control = (
      <Button size="sm" variant="primary" onClick={() => void store().restartAndInstall()}>
        {t('updates.restart')}
      </Button>
    );
  } else if (status === 'installing') {
    control = (
      <span className="flex h-7 items-center gap-2 text-[12.5px] text-muted">
        <Spinner />
        {t('updates.restarting')}
      </span>
    );
  } else {
    const checking = status === 'checking';
    key = 'check';
    control = (
      <Button size="sm" disabled={checking} onClick={() => void store().check({ silent: false })}>
        {checking ? <Spinner size={13} /> : <IconRefresh size={13} stroke={1.9} aria-hidden />}
        {t('common.check')}
      </Button>
    );
  }

  return (
    <Row
      label={`Vaskel ${APP_VERSION}`}
      keywords={keywords}
      hint={
        <span aria-live="polite" data-testid="update-status">
          {line[status]}
        </span>
      }
    >
      <AnimatePresence mode="popLayout" initial={false}>
        <motion.div
          key={key}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={still ? { duration: 0 } : FADE}
        >
          {control}
        </motion.div>
      </AnimatePresence>
    </Row>
  );
}
