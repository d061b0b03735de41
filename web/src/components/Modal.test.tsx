// @vitest-environment happy-dom
// The modal dialog keeps the keys: focus moved out of the topmost dialog
// comes back, and Escape closes it wherever the focus went.
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, expect, it } from 'vitest';
import { Modal } from './Modal';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

const closed: string[] = [];

function Dialogs({ nested }: { nested: boolean }) {
  const [outer, setOuter] = useState(true);
  const [inner, setInner] = useState(nested);
  return (
    <>
      <input data-testid="behind" />
      {outer && (
        <Modal label="outer" onClose={() => (closed.push('outer'), setOuter(false))}>
          <button type="button">outer button</button>
        </Modal>
      )}
      {inner && (
        <Modal label="inner" onClose={() => (closed.push('inner'), setInner(false))}>
          <button type="button">inner button</button>
        </Modal>
      )}
    </>
  );
}

async function render(nested: boolean) {
  closed.length = 0;
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(<Dialogs nested={nested} />));
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;
const escape = () => act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

it('brings back the focus that something moved to what the dialog covers', async () => {
  await render(false);
  expect(document.activeElement).toBe(button('outer button'));
  await act(async () => document.querySelector<HTMLInputElement>('[data-testid="behind"]')!.focus());
  expect(document.activeElement).toBe(button('outer button'));
});

it('closes on Escape with the focus nowhere, the topmost dialog only', async () => {
  await render(true);
  expect(document.activeElement).toBe(button('inner button'));
  await act(async () => (document.activeElement as HTMLElement).blur());
  await escape();
  expect(closed).toEqual(['inner']);
  // The one below takes the keys again.
  expect(document.activeElement).toBe(button('outer button'));
  await act(async () => (document.activeElement as HTMLElement).blur());
  await escape();
  expect(closed).toEqual(['inner', 'outer']);
});
