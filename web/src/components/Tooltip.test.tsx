// @vitest-environment happy-dom
// The label waits for the pointer to rest on its element, goes at once when
// the pointer leaves or presses, and names the element for assistive tech.
import { act, useState } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { mount } from '../testing/mount';
import { Tooltip } from './Tooltip';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const tip = () => document.querySelector('[role="tooltip"]')?.textContent ?? null;
const button = (name: string) => document.querySelector<HTMLButtonElement>(`[data-name="${name}"]`)!;
// React's enter and leave come from the pointer crossing into and out of elements.
const enter = (el: Element) =>
  act(() => void el.dispatchEvent(new PointerEvent('pointerover', { bubbles: true, relatedTarget: document.body })));
const leave = (el: Element) =>
  act(() => void el.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: document.body })));
const press = (el: Element) => act(() => void el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

let toggle: () => void = () => {};
function Fixture({ own }: { own: (what: string) => void }) {
  const [pinned, setPinned] = useState(false);
  const [shown, setShown] = useState(true);
  toggle = () => setPinned((p) => !p);
  return (
    <>
      <Tooltip label={pinned ? 'Unpin\nfrom the top' : 'Pin'}>
        <button type="button" data-name="pin" onPointerEnter={() => own('enter')} onPointerDown={() => own('down')}>
          P
        </button>
      </Tooltip>
      <Tooltip label="Close">
        <button type="button" data-name="close" aria-label="Close this tab" onClick={() => setShown(false)}>
          x
        </button>
      </Tooltip>
      {shown && (
        <Tooltip label="Gone soon">
          <button type="button" data-name="gone" onPointerLeave={() => own('leave')}>
            g
          </button>
        </Tooltip>
      )}
    </>
  );
}

async function render() {
  const seen: string[] = [];
  await mount(<Fixture own={(w) => seen.push(w)} />);
  return seen;
}

it('shows the label after the pointer rests on the element, and hides it on leaving or pressing', async () => {
  const seen = await render();
  await enter(button('pin'));
  await wait(449);
  expect(tip()).toBeNull();
  await wait(1);
  expect(tip()).toBe('Pin');
  await leave(button('pin'));
  expect(tip()).toBeNull();

  await enter(button('pin'));
  await wait(450);
  await press(button('pin'));
  expect(tip()).toBeNull();
  // The element's own handlers still run.
  expect(seen).toEqual(['enter', 'enter', 'down']);
});

it('shows nothing when the pointer left or pressed before the wait was over', async () => {
  await render();
  await enter(button('pin'));
  await wait(300);
  await leave(button('pin'));
  await wait(1000);
  expect(tip()).toBeNull();
  await enter(button('pin'));
  await wait(300);
  await press(button('pin'));
  await wait(1000);
  expect(tip()).toBeNull();
  // A new entry starts the wait again.
  await enter(button('pin'));
  await wait(300);
  await enter(button('pin'));
  await wait(300);
  expect(tip()).toBeNull();
  await wait(150);
  expect(tip()).toBe('Pin');
});

it('follows a label that changes while shown, lines and all', async () => {
  await render();
  await enter(button('pin'));
  await wait(450);
  await act(() => toggle());
  expect(tip()).toBe('Unpin\nfrom the top');
  expect(document.querySelectorAll('[role="tooltip"]')).toHaveLength(1);
});

it('names an element that has no name of its own', async () => {
  await render();
  expect(button('pin').getAttribute('aria-label')).toBe('Pin');
  expect(button('close').getAttribute('aria-label')).toBe('Close this tab');
  await act(() => toggle());
  expect(button('pin').getAttribute('aria-label')).toBe('Unpin\nfrom the top');
});

it('shows nothing for an element that went away while the pointer rested on it', async () => {
  const seen = await render();
  await enter(button('gone'));
  await wait(200);
  await act(() => button('close').click());
  expect(button('gone')).toBeNull();
  await wait(1000);
  expect(tip()).toBeNull();
  expect(seen).toEqual([]);
});
