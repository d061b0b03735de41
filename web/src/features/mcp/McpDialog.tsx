// The main window's "MCP Settings" dialog: the agent settings page in a
// modal, created only while the dialog is open.
import { IconPlug } from '@tabler/icons-react';
import { Button, CloseButton } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { useUiStore } from '../../stores/uiStore';
import { useT } from '../../texts';
import { McpPage } from './McpPage';

const close = () => useUiStore.getState().setMcpOpen(false);

export function McpDialog() {
  const t = useT();
  return (
    <Modal label={t('mcp.title')} onClose={close} width={640} maxWidth="92vw" top={0.08}>
      <div className="flex max-h-[84vh] min-h-0 flex-col" data-testid="mcp-dialog">
        <header className="flex shrink-0 items-center gap-2 border-b border-line px-4 py-3">
          <IconPlug size={16} stroke={1.8} className="shrink-0 text-muted" />
          <h2 className="min-w-0 flex-1 truncate text-[14px] font-semibold">{t('mcp.title')}</h2>
          <CloseButton label={t('common.close')} onClick={close} />
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto bg-panel px-5 pt-5">
          <McpPage />
        </div>
        <footer className="flex shrink-0 justify-end border-t border-line px-4 py-2.5">
          <Button variant="primary" size="sm" onClick={close}>
            {t('common.done')}
          </Button>
        </footer>
      </div>
    </Modal>
  );
}
