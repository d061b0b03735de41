// One React tree at a time mounted in the test page: unmounted, and the
// page's body emptied, after each test of the file that imports this.
// That runs after the file's own afterEach hooks (they run last to first),
// so the tree is still mounted while they do.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
});

/** Renders `node` into a fresh element of the body, in place of the tree
 * mounted before; returns that element. */
export async function mount(node: ReactNode): Promise<HTMLElement> {
  act(() => root?.unmount());
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(node));
  return host;
}
