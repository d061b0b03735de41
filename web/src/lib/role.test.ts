import { describe, expect, it } from 'vitest';
import { windowRole } from './role';

describe('windowRole', () => {
  it.each([
    ['main', 'main'],
    ['settings', 'settings'],
    ['print', 'print'],
    ['Settings', 'main'],
    ['other', 'main'],
    ['', 'main'],
    [null, 'main'],
    [undefined, 'main'],
  ] as const)('%s -> %s', (label, role) => expect(windowRole(label)).toBe(role));
});
