// Vault: where the vault is, importing into it, and its backups.
import { useCallback, useEffect, useState } from 'react';
import { Button } from '../../components/Button';
import { notifyError, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { toCommandError } from '../../ipc/errors';
import { listen } from '../../ipc/shell';
import { useVaultStore } from '../../stores/vaultStore';
import { t as text, useLanguage, useT } from '../../texts';
import { asBackupInfo, backupStatus, otherSuggestions, type BackupInfo } from './backup';
import { FreeRow, Group, Page, Row } from '../../components/settings/layout';

// The folder's own name: the last segment of its path.
export function folderName(path: string): string {
  const parts = path.split(/[\\/]+/).filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

const Mono = ({ children }: { children: string }) => (
  <span className="font-mono text-[11.5px] break-all">{children}</span>
);

const backupFailed = (e: unknown) =>
  notifyError(text('toast.backupFailed'), { description: toCommandError(e).message });

function BackupGroup({ root }: { root: string }) {
  const t = useT();
  const language = useLanguage((s) => s.language);
  const [info, setInfo] = useState<BackupInfo | null>(null);
  const [running, setRunning] = useState(false);

  const load = useCallback(async () => {
    try {
      const next = asBackupInfo(await commandClient.getBackup());
      if (next) setInfo(next);
    } catch {
      // The rows keep what they showed.
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load, root]);

  useEffect(() => {
    let stopped = false;
    let unlisten: (() => void) | null = null;
    void listen('vaskel-backup', () => void load()).then((u) => {
      if (stopped) u();
      else unlisten = u;
    });
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [load]);

  const runNow = async () => {
    setRunning(true);
    try {
      const next = asBackupInfo(await commandClient.runBackupNow());
      if (next) setInfo(next);
    } catch (e) {
      backupFailed(e);
      await load();
    } finally {
      setRunning(false);
    }
  };

  // A folder chosen either way: a cancelled picker changes nothing; else
  // the answer is shown and a backup runs at once.
  const adoptFolder = async (pick: () => Promise<unknown>) => {
    let answer: unknown;
    try {
      answer = await pick();
    } catch (e) {
      backupFailed(e);
      return;
    }
    const next = asBackupInfo(answer);
    if (!next) return;
    setInfo(next);
    await runNow();
  };

  const turnOff = async () => {
    try {
      const next = asBackupInfo(await commandClient.setBackupFolder(null));
      if (next) setInfo(next);
    } catch (e) {
      toastError(e);
    }
  };

  const status = info ? backupStatus(info.last, language, t) : null;
  const chips = info ? otherSuggestions(info) : [];
  return (
    <Group title={t('settings.backup')} hint={t('settings.backup.detail')} keywords="backup zip icloud dropbox 备份">
      {info && (
        <>
          <Row
            label={t('settings.backup.folder')}
            hint={info.folder ? <Mono>{info.folder}</Mono> : t('settings.backup.none')}
            keywords={info.folder ?? undefined}
          >
            <Button size="sm" disabled={running} onClick={() => void adoptFolder(commandClient.chooseBackupFolder)}>
              {t('settings.backup.choose')}
            </Button>
          </Row>
          {chips.length > 0 && (
            <FreeRow label={t('settings.backup.suggested')} keywords="icloud dropbox">
              <div className="flex flex-wrap items-center gap-2">
                <span className="mr-1 text-[12.5px] text-muted">{t('settings.backup.suggested')}</span>
                {chips.map((s) => (
                  <Button
                    key={s.path}
                    size="sm"
                    variant="subtle"
                    title={s.path}
                    disabled={running}
                    onClick={() => void adoptFolder(() => commandClient.setBackupFolder(s.path))}
                  >
                    {t('settings.backup.use', { name: s.label })}
                  </Button>
                ))}
              </div>
            </FreeRow>
          )}
          {info.folder && status && (
            <Row
              label={t('settings.backup.status')}
              hint={
                <span className={status.failed ? 'text-danger' : undefined} data-testid="backup-status">
                  {/* The size keeps its unit on its line. */}
                  {status.text.replace(/ (KB|MB)$/, '\u00a0$1')}
                </span>
              }
            >
              <Button size="sm" variant="ghost" onClick={() => commandClient.revealBackupFolder().catch(toastError)}>
                {t('settings.backup.show')}
              </Button>
              <Button size="sm" variant="ghost" disabled={running} onClick={() => void turnOff()}>
                {t('settings.backup.off')}
              </Button>
              <Button size="sm" disabled={running} onClick={() => void runNow()}>
                {running ? t('settings.backup.running') : t('settings.backup.now')}
              </Button>
            </Row>
          )}
        </>
      )}
    </Group>
  );
}

export function VaultSection() {
  const t = useT();
  const root = useVaultStore((s) => s.root);
  return (
    <Page id="vault" title={t('settings.section.vault')}>
      <Group title={t('settings.vault.location')} keywords="vault folder path 仓库 笔记库 文件夹 路径">
        <Row
          label={root ? folderName(root) : t('settings.vaultNone')}
          hint={root ? <Mono>{root}</Mono> : undefined}
          keywords={root || undefined}
        >
          <Button size="sm" onClick={() => void useVaultStore.getState().chooseVault()}>
            {t('settings.change')}
          </Button>
        </Row>
      </Group>
      <Group title={t('settings.vault.import')} keywords="import obsidian logseq typora 导入">
        <Row label={t('palette.import')} hint={t('settings.vault.importDetail')}>
          <Button size="sm" disabled={!root} onClick={() => commandClient.showInMain('import').catch(toastError)}>
            {t('settings.vault.importRun')}
          </Button>
        </Row>
      </Group>
      <BackupGroup root={root} />
    </Page>
  );
}
