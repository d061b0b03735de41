import { describe, expect, it } from 'vitest';
import { CommandError, ERROR_KINDS, toCommandError } from './errors';

const circular: Record<string, unknown> = { a: 1 };
circular.self = circular;

describe('toCommandError', () => {
  it.each([
    // [what the back end or the page rejected with, kind, message]
    [
      'an AppError object',
      { kind: 'not_found', message: 'not found: ideas/plan.md' },
      'not_found',
      'not found: ideas/plan.md',
    ],
    ['no_vault', { kind: 'no_vault', message: 'no vault is open' }, 'no_vault', 'no vault is open'],
    ['conflict', { kind: 'conflict', message: 'conflict: changed since' }, 'conflict', 'conflict: changed since'],
    ['an unknown kind', { kind: 'exploded', message: 'boom' }, 'other', 'boom'],
    ['a kind that is no string', { kind: 3, message: 'boom' }, 'other', 'boom'],
    ['a message without kind', { message: 'plain' }, 'other', 'plain'],
    ['a message that is no string', { kind: 'io', message: 42 }, 'io', '42'],
    ['the shell refusal text', 'Command nope not found', 'other', 'Command nope not found'],
    [
      'an argument error',
      'invalid args `rel` for command `read_note`: command read_note missing required key rel',
      'other',
      'invalid args `rel` for command `read_note`: command read_note missing required key rel',
    ],
    ['a fetch failure', new TypeError('Failed to fetch'), 'other', 'Failed to fetch'],
    ['null', null, 'other', 'null'],
    ['undefined', undefined, 'other', 'undefined'],
    ['a number', 7, 'other', '7'],
    ['an object without message', { code: 5 }, 'other', '{"code":5}'],
    ['a circular object', circular, 'other', '[object Object]'],
  ])('%s', (_label, value, kind, message) => {
    const e = toCommandError(value);
    expect(e).toBeInstanceOf(CommandError);
    expect(e).toBeInstanceOf(Error);
    expect(e.kind).toBe(kind);
    expect(e.message).toBe(message);
  });

  it('keeps a CommandError as it is', () => {
    const e = new CommandError('conflict', 'x');
    expect(toCommandError(e)).toBe(e);
  });

  it('accepts every back-end kind', () => {
    for (const kind of ERROR_KINDS) expect(toCommandError({ kind, message: 'm' }).kind).toBe(kind);
  });
});
