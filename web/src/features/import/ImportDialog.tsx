// "Import from another app": the libraries of other note apps found on this
// computer, or a folder the user picks, copied into a new folder of the
// vault. One import at a time, and the dialog stays while it runs.
import { IconFolder } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { Button, CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { notifySuccess, toastError } from '../../components/toast';
import { commandClient, countUsage } from '../../ipc/commands';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { t as text, useT } from '../../texts';
import {
  importNotice,
  KIND_LABEL,
  readReport,
  readSources,
  type ImportReport,
  type Source,
  type SourceKind,
} from './importModel';

const close = () => useUiStore.getState().setImportOpen(false);

function announce(report: ImportReport) {
  const { text: done, description } = importNotice(report);
  notifySuccess(text(...done), {
    description: description ? text(...description) : undefined,
    action: { label: text('import.show'), onClick: () => useVaultStore.getState().showLibrary(report.folder) },
  });
}

export function ImportDialog() {
  const t = useT();
  const [sources, setSources] = useState<Source[] | null>(null);
  const [importing, setImporting] = useState<string | null>(null);
  // Set at once, before the button shows it: a second click must not start a second import.
  const busy = useRef(false);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    commandClient.importSources().then(
      (list) => open.current && setSources(readSources(list)),
      () => open.current && setSources([]),
    );
    return () => {
      open.current = false;
    };
  }, []);

  const run = async (path: string, kind: SourceKind) => {
    if (busy.current) return;
    busy.current = true;
    setImporting(path);
    try {
      const report = readReport(await commandClient.importLibrary(path, kind));
      busy.current = false;
      countUsage('import');
      close();
      await useVaultStore.getState().refreshTree();
      announce(report);
    } catch (e) {
      busy.current = false;
      toastError(e);
      if (open.current) setImporting(null);
    }
  };

  const chooseFolder = async () => {
    if (busy.current) return;
    const path = await commandClient.chooseImportFolder().catch(() => null);
    if (typeof path === 'string' && path !== '' && open.current) await run(path, 'markdown');
  };

  const running = importing !== null;
  const listed = (path: string) => sources?.some((s) => s.path === path) ?? false;
  // Disabled without taking the focus away, so the keys stay in the dialog.
  const idle = 'aria-disabled:pointer-events-none aria-disabled:opacity-45';

  return (
    <Modal label={t('import.title')} onClose={() => !busy.current && close()} width={540}>
      <div className="flex min-h-0 flex-col" data-testid="import-dialog" data-importing={running ? 'true' : 'false'}>
        <header className="flex shrink-0 items-start gap-3 border-b border-line px-4 pt-3.5 pb-3">
          <div className="min-w-0 flex-1">
            <h2 className="text-[14px] font-semibold">{t('import.title')}</h2>
            <p className="mt-1 text-[12.5px] leading-[18px] text-muted">{t('import.hint')}</p>
          </div>
          <CloseButton label={t('common.close')} onClick={() => !busy.current && close()} />
        </header>
        <div className="overflow-y-auto p-1.5" style={{ maxHeight: '52vh' }}>
          {sources === null ? (
            <p className="px-3 py-6 text-center text-[12.5px] text-muted" data-testid="import-looking">
              {t('import.looking')}
            </p>
          ) : sources.length === 0 ? (
            <p className="px-4 py-6 text-center text-[12.5px] leading-5 text-muted" data-testid="import-none">
              {t('import.none')}
            </p>
          ) : (
            <ul aria-label={t('import.title')}>
              {sources.map((s) => (
                <li
                  key={s.path}
                  className="flex items-center gap-3 rounded-md px-2.5 py-2 hover:bg-hover/60"
                  data-testid="import-source"
                  data-path={s.path}
                >
                  <IconFolder size={18} stroke={1.6} className="shrink-0 text-faint" aria-hidden />
                  <div className="min-w-0 flex-1">
                    <div className="flex min-w-0 items-baseline gap-2">
                      <span className="truncate text-[13px] font-medium">{s.name}</span>
                      <span className="shrink-0 text-[12px] text-muted">
                        {t(KIND_LABEL[s.kind])}
                        {' · '}
                        <span className="tabular-nums">{t('import.notes', { count: s.notes })}</span>
                      </span>
                    </div>
                    <div className="truncate text-[11.5px] text-faint" title={s.path}>
                      {s.path}
                    </div>
                  </div>
                  <Button
                    size="sm"
                    aria-disabled={running}
                    className={idle}
                    data-testid="import-run"
                    onClick={() => void run(s.path, s.kind)}
                  >
                    {t(importing === s.path ? 'import.running' : 'import.run')}
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <footer className="flex shrink-0 items-center gap-3 border-t border-line bg-panel/50 px-4 py-3">
          <span className="min-w-0 flex-1 text-[12px] text-muted">{t('import.folderHint')}</span>
          <Button
            aria-disabled={running}
            className={idle}
            data-testid="import-folder"
            onClick={() => void chooseFolder()}
          >
            <IconFolder size={15} stroke={1.7} aria-hidden />
            {t(importing !== null && !listed(importing) ? 'import.running' : 'import.folder')}
          </Button>
        </footer>
      </div>
    </Modal>
  );
}
