// @vitest-environment happy-dom
// Saving a note as a template: the name field, the one save it sends, and
// a refusal that keeps the dialog open with the back end's message.
import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';
import { mount } from '../../testing/mount';
import { SaveTemplateDialog } from './SaveTemplateDialog';

const shown = vi.hoisted(() => [] as string[]);
vi.mock('../../components/toast', () => ({
  toastError: (e: { message?: string }) => shown.push(`error: ${e?.message}`),
  notify: (text: string, o?: { description?: string }) => shown.push(`${text}: ${o?.description}`),
}));

let writes: Record<string, unknown>[];
let refuse: string | null;

beforeEach(() => {
  writes = [];
  refuse = null;
  shown.length = 0;
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      if (command !== 'write_template') return null;
      writes.push(args as Record<string, unknown>);
      if (refuse) throw { kind: 'invalid_input', message: refuse };
      return null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});
afterEach(() => {
  setTransport(null);
});

async function show() {
  const log: string[] = [];
  await mount(
    <SaveTemplateDialog
      defaultName="Weekly plan"
      text={async () => {
        log.push('text');
        return '# Week\n- [ ] \n';
      }}
      onClose={() => log.push('closed')}
    />,
  );
  return log;
}

const field = () => document.querySelector<HTMLInputElement>('[data-testid="template-name"]')!;
const saveButton = () => document.querySelector<HTMLButtonElement>('[data-testid="template-save"]')!;
async function type(value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(field(), value);
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const submit = () => act(async () => field().form!.requestSubmit());

it('starts with the note name in the focused field and saves the trimmed name with the text once', async () => {
  const log = await show();
  expect(field().value).toBe('Weekly plan');
  expect(document.activeElement).toBe(field());
  await type('  Week  ');
  await act(async () => {
    field().form!.requestSubmit();
    field().form!.requestSubmit();
  });
  expect(writes).toEqual([{ name: 'Week', content: '# Week\n- [ ] \n' }]);
  expect(shown).toEqual(['Template saved: Week']);
  expect(log).toEqual(['text', 'closed']);
});

it('cannot save a blank name', async () => {
  await show();
  await type('   ');
  expect(saveButton().disabled).toBe(true);
  await submit();
  expect(writes).toEqual([]);
});

it("keeps the dialog open with the back end's message when the name is refused", async () => {
  refuse = 'invalid input: empty template name';
  const log = await show();
  await type('...');
  await submit();
  expect(shown).toEqual(['error: invalid input: empty template name']);
  expect(log).toEqual(['text']);
  expect(saveButton().disabled).toBe(false);
});
