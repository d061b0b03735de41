// Agents (MCP): the agent settings page, as the main window's MCP dialog
// also shows it.
import { useT } from '../../texts';
import { McpPage } from '../mcp/McpPage';
import { Page } from '../../components/settings/layout';

export function AgentsSection() {
  const t = useT();
  return (
    <Page id="agents" title={t('settings.section.agents')}>
      <McpPage />
    </Page>
  );
}
