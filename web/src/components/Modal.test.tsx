// @vitest-environment happy-dom
// The modal dialog keeps the keys: focus moved out of the topmost dialog
// comes back, and Escape closes it wherever the focus went.
import { act, useState } from 'react';
import { expect, it } from 'vitest';
import { mount } from '../testing/mount';
import { Modal } from './Modal';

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
  await mount(<Dialogs nested={nested} />);
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;
const escape = () =>
  act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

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
