// The main window once a vault is open: the sidebar column, the top bar
// with the tabs, the panes or the start panel, and the shortcut bar.
import { DragRegion, windowButtonsPadding } from '../components/DragRegion';
import { useTabStore } from '../stores/tabStore';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { ActivityDialog } from '../features/agents/ActivityDialog';
import { UnusedAssetsDialog } from '../features/assets/UnusedAssetsDialog';
import { useActivityStore } from '../features/agents/activityStore';
import { ChangeDialog } from '../features/agents/ChangeDialog';
import { useChangeView } from '../features/agents/changeView';
import { McpDialog } from '../features/mcp/McpDialog';
import { ImportDialog } from '../features/import/ImportDialog';
import { Sidebar } from '../features/sidebar/Sidebar';
import { PaneArea } from './PaneArea';
import { TabStrip } from '../features/tabs/TabStrip';
import { TagsDialog } from '../features/tags/TagsDialog';
import { WhatsNewDialog } from '../features/updates/WhatsNewDialog';
import { ShortcutBar } from './ShortcutBar';
import { SidebarColumn } from './SidebarColumn';
import { StartPanel } from './StartPanel';

// Part of this chunk, not one of its own: loaded lazily inside the shell,
// its Suspense boundary never came back from the first open while a note
// was shown.
import CommandPalette from '../features/search/CommandPalette';

export default function AppShell() {
  const view = useVaultStore((s) => s.view);
  const tabs = useTabStore((s) => s.tabs);
  const hidden = useUiStore((s) => s.sidebarHidden);
  const focusMode = useUiStore((s) => s.focusMode);
  const tagsOpen = useUiStore((s) => s.tagsOpen);
  const mcpOpen = useUiStore((s) => s.mcpOpen);
  const paletteOpen = useUiStore((s) => s.paletteOpen);
  const importOpen = useUiStore((s) => s.importOpen);
  const unusedAssetsOpen = useUiStore((s) => s.unusedAssetsOpen);
  const activityOpen = useActivityStore((s) => s.windowOpen);
  const change = useChangeView((s) => s.mark);
  const whatsNew = useUiStore((s) => s.whatsNew);

  return (
    <div
      className={`relative flex h-full min-h-0 ${focusMode ? 'focus-mode' : ''}`}
      data-testid="app-shell"
      data-focus-mode={focusMode ? 'on' : 'off'}
    >
      <SidebarColumn>
        <Sidebar />
      </SidebarColumn>
      <main className="flex min-w-0 flex-1 flex-col bg-bg">
        <DragRegion
          className={`flex h-11 shrink-0 items-end bg-panel/60 pr-2 transition-opacity duration-200 ${hidden ? windowButtonsPadding() : 'pl-2.5'} ${focusMode ? 'opacity-0 hover:opacity-100' : ''} shadow-[inset_0_-1px_0_var(--line)]`}
        >
          <TabStrip />
        </DragRegion>
        {tabs.length > 0 && (
          <div className={view ? 'flex min-h-0 flex-1 flex-col' : 'hidden'} inert={!view}>
            <PaneArea />
          </div>
        )}
        {!view && <StartPanel />}
        {!focusMode && <ShortcutBar />}
      </main>
      {tagsOpen && <TagsDialog />}
      {mcpOpen && <McpDialog />}
      {importOpen && <ImportDialog />}
      {unusedAssetsOpen && <UnusedAssetsDialog />}
      {paletteOpen && <CommandPalette />}
      {activityOpen && <ActivityDialog />}
      {whatsNew && whatsNew.length > 0 && (
        <WhatsNewDialog entries={whatsNew} onClose={() => useUiStore.getState().setWhatsNew(null)} />
      )}
      {change && (
        <ChangeDialog
          key={`${change.rel}:${change.at}`}
          mark={change}
          onClose={() => useChangeView.getState().close()}
        />
      )}
    </div>
  );
}
