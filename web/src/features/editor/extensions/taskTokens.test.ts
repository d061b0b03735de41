// @vitest-environment happy-dom
// Priority and due-date completion in task text: what each word offers,
// where it is offered, and what Tab writes.
import { describe, expect, test } from 'vitest';
import { noteText } from '../markdown/noteText';
import { completeDue, completePriority, tokenCompletion } from './taskTokens';
import { posAfter, pressKey, testEditor, typeKeys } from '../testing';

// Monday 14 December 2026.
const MONDAY = new Date(2026, 11, 14, 15, 30);
const FRIDAY = new Date(2026, 11, 18, 8, 0);

describe('priority words', () => {
  test.each([
    ['ur', { text: '!urgent', ghost: 'gent' }],
    ['H', { text: '!high', ghost: 'igh' }],
    ['m', { text: '!medium', ghost: 'edium' }],
    ['urgent', null],
    ['', null],
    ['x', null],
    ['高', { text: '!high', ghost: ' → !high' }],
    ['紧', { text: '!urgent', ghost: '急 → !urgent' }],
  ])('!%s', (word, expected) => expect(completePriority(word)).toEqual(expected));
});

describe('due words', () => {
  test.each([
    ['tom', MONDAY, 'orrow → 2026-12-15'],
    ['to', MONDAY, 'day → 2026-12-14'],
    ['+3', MONDAY, ' → 2026-12-17'],
    ['3天', MONDAY, ' → 2026-12-17'],
    ['2w', MONDAY, ' → 2026-12-28'],
    ['1周', MONDAY, ' → 2026-12-21'],
    ['12-25', MONDAY, ' → 2026-12-25'],
    ['12/1', MONDAY, ' → 2027-12-01'],
    ['12-14', MONDAY, ' → 2026-12-14'],
    ['fr', MONDAY, 'iday → 2026-12-18'],
    ['fr', FRIDAY, 'iday → 2026-12-25'],
    ['mon', MONDAY, 'day → 2026-12-21'],
    ['next f', MONDAY, 'riday → 2026-12-25'],
    ['next f', FRIDAY, 'riday → 2026-12-25'],
    ['next week', FRIDAY, ' → 2026-12-21'],
    ['周五', MONDAY, ' → 2026-12-18'],
    ['下周一', MONDAY, ' → 2026-12-21'],
    ['星期天', MONDAY, ' → 2026-12-20'],
    ['大后', MONDAY, '天 → 2026-12-17'],
  ])('@%s on %s', (word, today, ghost) => expect(completeDue(word, today)?.ghost).toBe(ghost));

  test.each(['', '3', 't', '2-30', '13-01', '2026-12-20', 'xyz'])('@%s gives nothing', (word) => {
    expect(completeDue(word, MONDAY)).toBeNull();
  });

  test('the replacement is the date after "@"', () => {
    expect(completeDue('tom', MONDAY)?.text).toBe('@2026-12-15');
  });
});

describe('in the editor', () => {
  const at = (text: string, anchor: string) => {
    const editor = testEditor(text);
    editor.commands.setTextSelection(posAfter(editor, anchor));
    return editor;
  };

  test('"!ur" shows the ghost "gent" and Tab writes "!urgent"', () => {
    const editor = at('- [ ] fix it\n', 'fix it');
    typeKeys(editor, ' !ur');
    expect(editor.view.dom.querySelector('.task-token-ghost')?.textContent).toBe('gent');
    expect(pressKey(editor, 'Tab')).toBe(true);
    expect(noteText(editor)).toBe('- [ ] fix it !urgent\n');
    expect(editor.view.dom.querySelector('.task-token-ghost')).toBeNull();
  });

  test.each([
    ['a paragraph outside tasks', 'fix !ur\n', 'fix !ur'],
    ['the middle of a word', '- [ ] @tomorrow\n', '@tom'],
    ['a word glued to the text before', '- [ ] a!ur\n', 'a!ur'],
  ])('offers nothing in %s', (_what, text, anchor) => {
    expect(tokenCompletion(at(text, anchor).state, MONDAY)).toBeNull();
  });

  test('Tab without a completion is left to the list keys', () => {
    const editor = at('- [ ] a\n- [ ] b\n', 'b');
    pressKey(editor, 'Tab');
    // Sunk under the task above.
    expect(noteText(editor)).toBe('- [ ] a\n  - [ ] b\n');
  });
});
