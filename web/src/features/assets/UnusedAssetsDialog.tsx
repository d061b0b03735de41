// "Unreferenced images": the pasted images no note, snapshot or template
// mentions any more, moved to the Trash after a second click on the same
// button. A scan that failed never offers the clean-up.
import { IconPhoto } from '@tabler/icons-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button, CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { notify, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { useUiStore } from '../../stores/uiStore';
import { t as text, useT } from '../../texts';
import { kilobytes, readUnused, totalSize, type UnusedAsset } from './unusedAssets';

const close = () => useUiStore.getState().setUnusedAssetsOpen(false);

export function UnusedAssetsDialog() {
  const t = useT();
  const [list, setList] = useState<UnusedAsset[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [working, setWorking] = useState(false);
  const open = useRef(true);
  // Only the latest scan's answer is shown.
  const scanNo = useRef(0);
  const busy = useRef(false);

  const scan = useCallback(() => {
    const mine = ++scanNo.current;
    setConfirming(false);
    setFailed(false);
    setList(null);
    const current = () => open.current && scanNo.current === mine;
    commandClient.listUnusedAssets().then(
      (l) => current() && setList(readUnused(l)),
      () => {
        if (!current()) return;
        setFailed(true);
        setList([]);
      },
    );
  }, []);

  useEffect(() => {
    open.current = true;
    scan();
    return () => {
      open.current = false;
    };
  }, [scan]);

  const cleanUp = async () => {
    if (busy.current || !list || list.length === 0) return;
    if (!confirming) {
      setConfirming(true);
      return;
    }
    busy.current = true;
    setWorking(true);
    try {
      const moved = await commandClient.trashAssets(list.map((a) => a.name));
      notify(text('assets.trashed', { count: typeof moved === 'number' ? moved : 0 }));
      if (open.current) setList([]);
    } catch (e) {
      toastError(e);
    } finally {
      busy.current = false;
      if (open.current) {
        setWorking(false);
        setConfirming(false);
      }
    }
  };

  const shown = list !== null && list.length > 0;
  let body;
  if (list === null) body = null;
  else if (failed)
    body = (
      <div className="flex flex-col items-center gap-3 px-6 py-6 text-center" data-testid="assets-failed">
        <p className="text-[12.5px] leading-5 text-muted">{t('assets.loadFailed')}</p>
        <Button size="sm" onClick={scan} data-testid="assets-reload">
          {t('error.reload')}
        </Button>
      </div>
    );
  else if (list.length === 0)
    body = (
      <p className="px-6 py-6 text-center text-[12.5px] leading-5 text-muted" data-testid="assets-empty">
        {t('assets.empty')}
      </p>
    );
  else
    body = (
      <ul aria-label={t('assets.title')}>
        {list.map((a) => (
          <li
            key={a.name}
            className="flex h-8 items-center gap-2.5 rounded-md px-2.5 hover:bg-hover/60"
            data-testid="asset-row"
            data-name={a.name}
          >
            <IconPhoto size={15} stroke={1.7} className="shrink-0 text-faint" aria-hidden />
            <span className="min-w-0 flex-1 truncate font-mono text-[12.5px]" title={a.name}>
              {a.name}
            </span>
            <span className="shrink-0 text-[12px] text-muted tabular-nums">{kilobytes(a.size)}</span>
          </li>
        ))}
      </ul>
    );

  return (
    <Modal label={t('assets.title')} onClose={close} width={520}>
      <div className="flex min-h-0 flex-col" data-testid="assets-dialog">
        <header className="flex h-12 shrink-0 items-center gap-3 border-b border-line px-4">
          <h2 className="text-[14px] font-semibold">{t('assets.title')}</h2>
          {shown && (
            <span className="text-[12px] text-muted tabular-nums" data-testid="assets-summary">
              {list.length}
              {' · '}
              {kilobytes(totalSize(list))}
            </span>
          )}
          <span className="flex-1" />
          <CloseButton label={t('common.close')} onClick={close} />
        </header>
        <div className={`overflow-y-auto p-1.5 ${list === null ? 'min-h-[72px]' : ''}`} style={{ maxHeight: '52vh' }}>
          {body}
        </div>
        {shown && (
          <footer className="flex shrink-0 items-center gap-3 border-t border-line bg-panel/50 px-4 py-3">
            <span className="min-w-0 flex-1 text-[12px] text-muted">{t('assets.hint')}</span>
            {/* Disabled without losing the focus, so Escape still reaches the dialog. */}
            <button
              type="button"
              data-testid="assets-cleanup"
              data-confirming={confirming ? 'true' : 'false'}
              aria-disabled={working}
              className={`press inline-flex h-8 shrink-0 items-center rounded-md px-3 text-[13px] font-medium whitespace-nowrap transition-colors aria-disabled:pointer-events-none aria-disabled:opacity-45 ${
                confirming
                  ? 'bg-danger text-white hover:opacity-90'
                  : 'border border-line bg-bg text-ink hover:bg-hover'
              }`}
              onBlur={() => !busy.current && setConfirming(false)}
              onClick={() => void cleanUp()}
            >
              {t(confirming ? 'assets.confirm' : 'assets.cleanup')}
            </button>
          </footer>
        )}
      </div>
    </Modal>
  );
}
