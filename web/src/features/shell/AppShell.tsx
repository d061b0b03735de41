// The main window once a vault is open: the sidebar column, the top bar
// with the tabs, the panes or the start panel, and the shortcut bar.
import { DragRegion, windowButtonsPadding } from '../../app/DragRegion';
import { useTabStore } from '../../stores/tabStore';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { Sidebar } from '../sidebar/Sidebar';
import { PaneArea } from '../tabs/PaneArea';
import { TabStrip } from '../tabs/TabStrip';
import { TagsDialog } from '../tags/TagsDialog';
import { ShortcutBar } from './ShortcutBar';
import { SidebarColumn } from './SidebarColumn';
import { StartPanel } from './StartPanel';

export default function AppShell() {
  const view = useVaultStore((s) => s.view);
  const tabs = useTabStore((s) => s.tabs);
  const hidden = useUiStore((s) => s.sidebarHidden);
  const focusMode = useUiStore((s) => s.focusMode);
  const tagsOpen = useUiStore((s) => s.tagsOpen);
  const paragraphFocus = useUiStore((s) => s.paragraphFocus);
  const typewriter = useUiStore((s) => s.typewriterScroll);

  return (
    <div
      className={`relative flex h-full min-h-0 ${focusMode ? 'focus-mode' : ''} ${paragraphFocus ? 'paragraph-focus' : ''} ${typewriter && focusMode ? 'typewriter' : ''}`}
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
    </div>
  );
}
