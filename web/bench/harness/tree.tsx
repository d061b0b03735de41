// The benchmark page: the real sidebar tree with the real stores, fed by
// the real load_tree. Not part of the program.
import '../../src/styles/index.css';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { NoteTree } from '../../src/features/tree/NoteTree';
import { walk } from '../../src/models/tree/treeModel';
import { commandClient } from '../../src/ipc/commands';
import { useVaultStore } from '../../src/stores/vaultStore';

declare global {
  interface Window {
    bench: { paint(): Promise<{ paintMs: number; rows: number }>; scroll(step: number): Promise<number[]> };
  }
}

const frame = () => new Promise<number>((r) => requestAnimationFrame(r));

const root = createRoot(document.getElementById('root')!);
root.render(
  <div style={{ width: 260, height: '100vh', display: 'flex', flexDirection: 'column' }} className="bg-panel">
    <NoteTree />
  </div>,
);

window.bench = {
  // From the moment load_tree answers to the frame that shows the tree,
  // every folder open.
  async paint() {
    const tree = await commandClient.loadTree();
    // The folders are open already, as a user left them.
    const expanded = new Set([...walk(tree)].filter((n) => n.kind === 'folder').map((n) => n.rel));
    // Marks for a trace: the timed part lies between them.
    performance.mark('tree-start');
    const start = performance.now();
    flushSync(() => useVaultStore.setState({ status: 'ready', tree, expanded }));
    await frame();
    await frame();
    performance.mark('tree-painted');
    return { paintMs: performance.now() - start, rows: document.querySelectorAll('[role="treeitem"]').length };
  },
  // Scrolls the whole tree, `step` px a frame; the time of every frame.
  async scroll(step) {
    const el = document.querySelector<HTMLElement>('[data-testid="note-tree"]')!;
    el.scrollTop = 0;
    await frame();
    const times: number[] = [];
    let last = await frame();
    while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
      el.scrollTop += step;
      const now = await frame();
      times.push(now - last);
      last = now;
    }
    return times;
  },
};
document.body.dataset.ready = 'yes';
