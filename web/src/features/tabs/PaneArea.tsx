// The main area: every open tab keeps its view mounted; the shown ones are
// visible (side by side in a split), the others hidden and inert.
import type { TabRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { useVaultStore } from '../../stores/vaultStore';
import { NotePlaceholder } from '../note/NotePlaceholder';
import { PaneHeader } from './PaneHeader';
import { isNote, sameTab, tabKey, tabToView, viewToTab } from './refs';
import { ViewPlaceholder } from './ViewPlaceholder';

function TabView({ tab }: { tab: TabRef }) {
  return isNote(tab) ? <NotePlaceholder note={tab} /> : <ViewPlaceholder tab={tab} />;
}

export function PaneArea() {
  const tabs = useTabStore((s) => s.tabs);
  const split = useTabStore((s) => s.split);
  const shown = viewToTab(useVaultStore((s) => s.view));
  const splitShown = !!split && !!shown;

  const paneOf = (tab: TabRef) => (split ? split.panes.findIndex((p) => sameTab(p, tab)) : -1);
  const visible = (tab: TabRef) => (splitShown ? paneOf(tab) >= 0 : sameTab(tab, shown));
  const order = (tab: TabRef) => (splitShown ? paneOf(tab) : 0);

  const closePane = (tab: TabRef) => {
    if (!split) return;
    const at = paneOf(tab);
    const before = split.panes[at === 0 ? 1 : at - 1];
    useTabStore.getState().closePane(tab);
    if (sameTab(tab, shown) || !useTabStore.getState().split) useVaultStore.getState().setView(tabToView(before));
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {!splitShown && shown && <PaneHeader tab={shown} current />}
      <div className="flex min-h-0 flex-1" data-testid="pane-area">
        {tabs.map((tab) => {
          const on = visible(tab);
          const at = paneOf(tab);
          return (
            <section
              key={tabKey(tab)}
              data-pane={tabKey(tab)}
              data-shown={on ? 'true' : 'false'}
              hidden={!on}
              inert={!on}
              aria-hidden={!on}
              className={`relative flex min-w-0 flex-col ${splitShown && at > 0 ? 'border-l border-line' : ''}`}
              style={{ order: order(tab), flex: splitShown && split ? `${split.sizes[at] ?? 1} 1 0` : '1 1 0' }}
              onMouseDown={() => {
                if (splitShown && !sameTab(tab, shown)) useVaultStore.getState().setView(tabToView(tab));
              }}
            >
              {splitShown && <PaneHeader tab={tab} current={sameTab(tab, shown)} onClose={() => closePane(tab)} />}
              <div className="min-h-0 flex-1">
                <TabView tab={tab} />
              </div>
            </section>
          );
        })}
      </div>
    </div>
  );
}
