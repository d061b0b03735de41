// @vitest-environment happy-dom
// Keys typed before a new note's title is there are kept for that title;
// none reaches what had the focus.
import { afterEach, expect, it } from 'vitest';
import { endTitleKeys, holdTitleKeys, holdingTitleKeys, takeTitleKeys } from './titleTypeahead';

afterEach(endTitleKeys);

const press = (key: string, init: KeyboardEventInit = {}) => {
  const ev = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  document.activeElement!.dispatchEvent(ev);
  return ev.defaultPrevented;
};

it('keeps the typed text for the title, Backspace included, and leaves the field it came from', () => {
  const before = document.createElement('input');
  document.body.append(before);
  before.focus();
  const reached: string[] = [];
  before.addEventListener('keydown', (e) => reached.push(e.key));
  holdTitleKeys();
  expect(document.activeElement).not.toBe(before);
  for (const k of ['S', 'p', 'x', 'Backspace', 'e', 'c', 'é']) expect(press(k)).toBe(true);
  expect(reached).toEqual([]);
  // Shortcuts still go through.
  expect(press('w', { ctrlKey: true })).toBe(false);
  expect(takeTitleKeys()).toEqual({ text: 'Specé', done: false });
  expect(holdingTitleKeys()).toBe(false);
  expect(press('a')).toBe(false);
  before.remove();
});

it.each([
  ['Enter', { text: 'ab', done: true }],
  ['Escape', { text: '', done: true }],
])('%s ends the typing; keys after it are still kept from the page', (key, typed) => {
  holdTitleKeys();
  press('a');
  press('b');
  press(key);
  expect(press('c')).toBe(true);
  expect(takeTitleKeys()).toEqual(typed);
});

it('nothing typed gives nothing; a press of the mouse or a note that was not made lets the keys go', () => {
  holdTitleKeys();
  expect(takeTitleKeys()).toBeNull();
  holdTitleKeys();
  press('a');
  window.dispatchEvent(new Event('pointerdown'));
  expect(holdingTitleKeys()).toBe(false);
  expect(press('b')).toBe(false);
  holdTitleKeys();
  endTitleKeys();
  expect(takeTitleKeys()).toBeNull();
});
