// The agent settings page: whether the local endpoint runs and who is
// connected, the vault's access level, setup snippets for agent clients,
// the endpoint's token and the command-line link. Shown as the settings
// window's Agents section and inside the main window's MCP dialog;
// everything shown comes from the last status, renewed every 3 s.
import { useState } from 'react';
import { Button } from '../../components/Button';
import { notify, toastError } from '../../components/toast';
import { t as text, useT, type TextKey, type Translate } from '../../texts';
import {
  connectedClients,
  connectionState,
  isConnected,
  useMcpStatus,
  useMcpStore,
  type Access,
  type McpStatus,
} from '../agents/mcpStore';
import { FreeRow, Group, Row } from '../../components/settings/layout';
import { CopyButton } from './CopyButton';
import { CLIENT_TABS, snippetFor, snippetParts, type ClientTab } from './snippets';

const ACCESS: readonly Access[] = ['off', 'readOnly', 'readWrite', 'full'];

// The server row's words for the connection.
export function serverStatusText(status: McpStatus, t: Translate): string {
  const state = connectionState(status);
  if (state === 'server') {
    const on = t('mcp.status.serverOn', { port: status.server.port });
    const last = status.server.activity?.lastClient;
    return last ? `${on} · ${t('mcp.status.lastUsed', { client: last })}` : on;
  }
  if (state === 'stdio') return t('mcp.status.stdio', { client: connectedClients(status).join(', ') });
  if (state === 'off') return t('mcp.status.waiting');
  return t('mcp.status.serverOff');
}

const lastSegment = (path: string) =>
  path
    .split(/[\\/]+/)
    .filter(Boolean)
    .pop() ?? path;

function Snippets({ status }: { status: McpStatus }) {
  const t = useT();
  const [tab, setTab] = useState<ClientTab>('claude');
  const snippet = snippetFor(tab, snippetParts(status, t), t);
  const pick = (i: number) => {
    setTab(CLIENT_TABS[i].id);
    document.getElementById(`mcp-tab-${CLIENT_TABS[i].id}`)?.focus();
  };
  const at = CLIENT_TABS.findIndex((c) => c.id === tab);
  return (
    <FreeRow label={t('mcp.connect.title')}>
      <div
        role="tablist"
        aria-label={t('mcp.connect.title')}
        className="mb-2.5 flex gap-0.5 overflow-x-auto"
        onKeyDown={(ev) => {
          const step = ev.key === 'ArrowRight' ? 1 : ev.key === 'ArrowLeft' ? -1 : 0;
          if (!step) return;
          ev.preventDefault();
          pick((at + step + CLIENT_TABS.length) % CLIENT_TABS.length);
        }}
      >
        {CLIENT_TABS.map((c) => (
          <button
            key={c.id}
            id={`mcp-tab-${c.id}`}
            type="button"
            role="tab"
            aria-selected={c.id === tab}
            aria-controls="mcp-snippet"
            tabIndex={c.id === tab ? 0 : -1}
            data-client={c.id}
            className={`press h-7 shrink-0 rounded-md px-2 text-[12px] whitespace-nowrap ${c.id === tab ? 'bg-active font-medium text-ink' : 'text-muted hover:bg-hover hover:text-ink'}`}
            onClick={() => setTab(c.id)}
          >
            {c.label}
          </button>
        ))}
      </div>
      <div id="mcp-snippet" role="tabpanel" aria-labelledby={`mcp-tab-${tab}`} className="relative">
        <pre
          data-testid="mcp-snippet"
          data-client={tab}
          className="max-h-[132px] overflow-auto rounded-lg border border-line bg-panel py-2.5 pr-11 pl-3 font-mono text-[11.5px] leading-[1.55] break-all whitespace-pre-wrap text-ink select-text"
        >
          {snippet.text}
        </pre>
        <div className="absolute top-1.5 right-1.5">
          <CopyButton text={snippet.text} />
        </div>
      </div>
      {snippet.note && (
        <p className="mt-2 text-[12px] leading-[1.45] text-muted" data-testid="mcp-snippet-note">
          {snippet.note}
        </p>
      )}
      {snippet.stdio && (
        <p className="mt-2 text-[12px] leading-[1.45] text-muted">
          {t('mcp.connect.stdioNote')}
          <code
            className="mt-1 block rounded-md bg-panel px-2 py-1 font-mono text-[11.5px] break-all text-ink select-text"
            data-testid="mcp-stdio-line"
          >
            {snippet.stdio}
          </code>
        </p>
      )}
    </FreeRow>
  );
}

export function McpPage() {
  const t = useT();
  const status = useMcpStatus();
  const [busy, setBusy] = useState(false);

  if (!status || !status.vaultPath) {
    return (
      <p className="py-6 text-[13px] text-muted" data-testid="mcp-no-vault">
        {t('mcp.noVault')}
      </p>
    );
  }

  const store = useMcpStore.getState;
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } catch (e) {
      toastError(e);
    } finally {
      setBusy(false);
    }
  };
  const state = connectionState(status);
  const statusText = serverStatusText(status, t);
  const running = status.server.running;
  const installed = status.installedAt !== null;
  const vaultName = lastSegment(status.vaultPath);

  return (
    <div data-testid="mcp-page">
      <Group title={t('settings.agents.server')} keywords="mcp server connect 连接 服务">
        <Row
          keywords={statusText}
          label={
            <span className="flex items-center gap-2">
              <span
                aria-hidden
                className={`size-2 shrink-0 rounded-full ${isConnected(state) ? 'bg-success' : 'bg-faint/60'}`}
              />
              <span role="status" aria-live="polite" data-testid="mcp-server-status" data-state={state}>
                {statusText}
              </span>
            </span>
          }
        >
          <Button
            size="sm"
            variant={running ? 'outline' : 'primary'}
            disabled={busy}
            onClick={() => void run(() => store().setServer(!running))}
          >
            {running ? t('mcp.server.disconnect') : t('mcp.server.connect')}
          </Button>
        </Row>
      </Group>
      <Group
        title={t('mcp.access.title')}
        hint={t('mcp.access.hint')}
        keywords="access permission read write 权限 读写"
      >
        <Row
          label={vaultName}
          labelTitle={status.vaultPath}
          keywords={`${vaultName} ${status.vaultPath}`}
          hint={t(`mcp.access.${status.access}.detail` as TextKey)}
        >
          <select
            aria-label={t('mcp.access.title')}
            data-testid="mcp-access"
            value={status.access}
            disabled={busy}
            className="h-8 rounded-md border border-line bg-bg pr-7 pl-2.5 text-[12.5px] text-ink outline-none hover:bg-hover disabled:opacity-45"
            onChange={(ev) => void run(() => store().setAccess(ev.target.value as Access))}
          >
            {ACCESS.map((a) => (
              <option key={a} value={a}>
                {t(`mcp.access.${a}` as TextKey)}
              </option>
            ))}
          </select>
        </Row>
      </Group>
      <Group
        title={t('mcp.connect.title')}
        hint={t('mcp.connect.detail')}
        keywords="claude codex cursor gemini setup 接入"
      >
        <Snippets status={status} />
      </Group>
      <Group title={t('settings.agents.advanced')} keywords="token cli command line 令牌 命令行">
        <Row label={t('mcp.token.title')} hint={t('mcp.token.detail')}>
          <Button
            size="sm"
            disabled={busy || !status.server.token}
            onClick={() =>
              void run(async () => {
                await store().rotateToken();
                notify(text('mcp.token.rotated'));
              })
            }
          >
            {t('mcp.token.rotate')}
          </Button>
        </Row>
        <Row
          label={t('mcp.cli.title')}
          hint={installed ? t('mcp.cli.installedAt', { path: status.installedAt! }) : t('mcp.cli.detail')}
        >
          <Button
            size="sm"
            disabled={busy}
            onClick={() =>
              void run(async () => {
                if (installed) {
                  await store().uninstall();
                  return;
                }
                const result = await store().install();
                if (!result.onPath) notify(text('mcp.cli.notOnPath', { dir: result.path.replace(/\/vaskel$/, '') }));
              })
            }
          >
            {installed ? t('mcp.cli.remove') : t('mcp.cli.install')}
          </Button>
        </Row>
      </Group>
    </div>
  );
}
