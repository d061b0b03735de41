// The agent server's state as this window knows it: the last `mcp_status`,
// refreshed while a view that shows it is on screen, and the commands that
// change it.
import { useEffect } from 'react';
import { create } from 'zustand';
import { commandClient } from '../../ipc/commands';
import type { Json, JsonRecord } from '../../ipc/types';
import type { Translate } from '../../texts';

export type Access = 'off' | 'readOnly' | 'readWrite' | 'full';

export interface McpStatus {
  vaultPath: string | null;
  access: Access;
  sessions: { client: string }[];
  executable: string;
  installedAt: string | null;
  server: { running: boolean; port: number; token: string; activity: { lastClient: string } | null };
}

export type Connection = 'off' | 'server' | 'stdio' | 'idle';

export const MCP_POLL_MS = 3_000;

const ACCESS: readonly Access[] = ['off', 'readOnly', 'readWrite', 'full'];
const text = (v: Json | undefined) => (typeof v === 'string' ? v : '');

// The status as sent, with every field it lacks at a harmless value; null
// for an answer that is not a status at all.
export function asMcpStatus(v: unknown): McpStatus | null {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
  const r = v as JsonRecord;
  const server = (r.server && typeof r.server === 'object' && !Array.isArray(r.server) ? r.server : {}) as JsonRecord;
  const activity =
    server.activity && typeof server.activity === 'object' && !Array.isArray(server.activity)
      ? (server.activity as JsonRecord)
      : null;
  const sessions = Array.isArray(r.sessions) ? r.sessions : [];
  return {
    vaultPath: typeof r.vaultPath === 'string' ? r.vaultPath : null,
    access: ACCESS.includes(r.access as Access) ? (r.access as Access) : 'readOnly',
    sessions: sessions.map((s) => ({
      client: s && typeof s === 'object' && !Array.isArray(s) ? text((s as JsonRecord).client) : '',
    })),
    executable: text(r.executable),
    installedAt: typeof r.installedAt === 'string' ? r.installedAt : null,
    server: {
      running: server.running === true,
      port: typeof server.port === 'number' ? server.port : 0,
      token: text(server.token),
      activity: activity ? { lastClient: text(activity.lastClient) } : null,
    },
  };
}

export function connectionState(status: McpStatus | null): Connection {
  if (!status || !status.vaultPath || status.access === 'off') return 'off';
  if (status.server.running) return 'server';
  if (status.sessions.length > 0) return 'stdio';
  return 'idle';
}

export const isConnected = (c: Connection) => c === 'server' || c === 'stdio';

// Who is connected: each stdio session's client ("agent" when it gave no
// name), then the server's last client; each name once.
export function connectedClients(status: McpStatus | null): string[] {
  if (!status) return [];
  const names = status.sessions.map((s) => s.client || 'agent');
  if (status.server.running && status.server.activity?.lastClient) names.push(status.server.activity.lastClient);
  return [...new Set(names)];
}

// The indicator's tooltip and label for the state of the server.
export function mcpIndicatorLabel(status: McpStatus | null, t: Translate): string {
  const state = connectionState(status);
  const clients = connectedClients(status);
  if (state === 'server') {
    const on = t('mcp.indicator.idle', { port: status?.server.port ?? 0 });
    return clients.length ? `${on} · ${clients.join(', ')}` : on;
  }
  if (state === 'stdio') return t('mcp.indicator.connected', { client: clients.join(', ') });
  if (state === 'off') return t('mcp.status.waiting');
  return t('mcp.status.off');
}

export interface McpState {
  status: McpStatus | null;
  refresh(): Promise<void>;
  setAccess(access: Access): Promise<void>;
  setServer(on: boolean): Promise<void>;
  rotateToken(): Promise<void>;
  install(): Promise<{ path: string; onPath: boolean }>;
  uninstall(): Promise<void>;
}

export const useMcpStore = create<McpState>((set, get) => ({
  status: null,

  async refresh() {
    try {
      set({ status: asMcpStatus(await commandClient.mcpStatus()) });
    } catch {
      set({ status: null });
    }
  },
  async setAccess(access) {
    await commandClient.mcpSetAccess(access);
    await get().refresh();
  },
  async setServer(on) {
    await (on ? commandClient.mcpServerStart() : commandClient.mcpServerStop());
    await get().refresh();
  },
  async rotateToken() {
    await commandClient.mcpRotateToken();
    await get().refresh();
  },
  async install() {
    const result = await commandClient.mcpInstallCli();
    await get().refresh();
    return { path: text(result?.path), onPath: result?.onPath === true };
  },
  async uninstall() {
    await commandClient.mcpUninstallCli();
    await get().refresh();
  },
}));

// Keeps the status fresh while the calling view is shown: at once, every
// 3 s and whenever the window gains focus.
export function useMcpStatus(enabled = true): McpStatus | null {
  const status = useMcpStore((s) => s.status);
  useEffect(() => {
    if (!enabled) return;
    const refresh = () => void useMcpStore.getState().refresh();
    refresh();
    const timer = setInterval(refresh, MCP_POLL_MS);
    window.addEventListener('focus', refresh);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', refresh);
    };
  }, [enabled]);
  return status;
}
