// A held shortcut: the display repeats a key whose release comes late (a
// held key, or a machine that stalls between press and release).
import { beforeEach, expect, it } from 'vitest';
import { useUiStore } from '../../stores/uiStore';
import { handleMainKey } from './shortcuts';

const press = (key: string, repeat = false) =>
  ({ key, ctrlKey: true, metaKey: false, shiftKey: false, altKey: false, repeat }) as KeyboardEvent;

beforeEach(() => useUiStore.setState({ paletteOpen: false, sidebarHidden: false }));

it.each([
  ['k', () => useUiStore.getState().paletteOpen],
  ['\\', () => useUiStore.getState().sidebarHidden],
] as const)('Ctrl+%s held through its repeats toggles once, and its repeats reach nothing else', (key, state) => {
  expect(handleMainKey(press(key))).toBe(true);
  for (let i = 0; i < 5; i++) expect(handleMainKey(press(key, true))).toBe(true);
  expect(state()).toBe(true);
  expect(handleMainKey(press(key))).toBe(true);
  expect(state()).toBe(false);
});

it('leaves a repeat of a key it does not take to the page', () => {
  expect(handleMainKey(press('z', true))).toBe(false);
});
