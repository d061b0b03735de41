import { describe, expect, it } from 'vitest';
import { keyCaps, shortcutText } from './Kbd';

describe('shortcuts in the platform words', () => {
  it.each([
    ['⌘⇧D', false, 'Ctrl+Shift+D', ['Ctrl', 'Shift', 'D']],
    ['⌘⇧D', true, '⌘⇧D', ['⌘', '⇧', 'D']],
    ['⌘,', false, 'Ctrl+,', ['Ctrl', ',']],
    ['⌥↑', false, 'Alt+↑', ['Alt', '↑']],
  ])('%s (mac %s)', (keys, mac, text, caps) => {
    expect(shortcutText(keys, mac)).toBe(text);
    expect(keyCaps(keys, mac)).toEqual(caps);
  });
});
