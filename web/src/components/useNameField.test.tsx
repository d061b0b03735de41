// @vitest-environment happy-dom
// An in-place rename field: what it hands back for each way of leaving it,
// that it hands back once, and that its keys do not reach the list around.
import { act } from 'react';
import { beforeEach, expect, it } from 'vitest';
import { mount } from '../testing/mount';
import { useNameField } from './useNameField';

let done: (string | null)[] = [];
let listKeys: string[] = [];

function Field({ initial }: { initial: string }) {
  const field = useNameField((name) => done.push(name));
  return (
    <div onKeyDown={(ev) => listKeys.push(ev.key)}>
      <input
        ref={field.ref}
        defaultValue={initial}
        onKeyDown={(ev) => field.onKeyDown(ev, ev.currentTarget.value)}
        onBlur={(ev) => field.finish(ev.currentTarget.value)}
      />
      <button type="button">elsewhere</button>
    </div>
  );
}

const input = () => document.querySelector('input')!;
const press = (key: string) =>
  act(async () => {
    input().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });
const blur = () => act(async () => document.querySelector('button')!.focus());

beforeEach(async () => {
  done = [];
  listKeys = [];
  await mount(<Field initial="Plans" />);
});

it('takes the focus with the whole name selected', () => {
  expect(document.activeElement).toBe(input());
  expect([input().selectionStart, input().selectionEnd]).toEqual([0, 'Plans'.length]);
});

it.each([
  { how: 'Enter', leave: () => press('Enter'), result: 'Plans 2' },
  { how: 'Escape', leave: () => press('Escape'), result: null },
  { how: 'leaving the field', leave: blur, result: 'Plans 2' },
])('hands back one answer when left by $how, whatever follows', async ({ leave, result }) => {
  input().value = 'Plans 2';
  await leave();
  await press('Enter');
  await press('Escape');
  await blur();
  expect(done).toEqual([result]);
});

it('keeps every key from the list around it, and answers only Enter and Escape', async () => {
  for (const key of ['Delete', 'F2', 'ArrowDown', 'Home', ' ', 'a']) await press(key);
  expect(done).toEqual([]);
  expect(listKeys).toEqual([]);
  await press('Enter');
  expect(listKeys).toEqual([]);
  expect(done).toEqual(['Plans']);
});
