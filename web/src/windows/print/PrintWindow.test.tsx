// @vitest-environment happy-dom
// The print window's root: which job it renders when the ask at start and
// the event cross, the margin of a PDF job, and that nothing in it can be
// changed.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { setTransport, type EventHandler, type Transport } from '../../ipc/transport';
import type { PrintSource, PrintViewReady } from '../../ipc/types';
import { PrintWindow } from './PrintWindow';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// KaTeX refuses to draw in a page without a doctype, which the test page lacks.
Object.defineProperty(document, 'compatMode', { configurable: true, value: 'CSS1Compat' });

let handlers: EventHandler[];
let ready: PrintViewReady[];
let answerJob: (job: PrintSource | null) => void;
let host: HTMLElement;
let root: Root;

beforeEach(() => {
  handlers = [];
  ready = [];
  const pending = new Promise<PrintSource | null>((r) => (answerJob = r));
  const fake: Transport = {
    kind: 'devhost',
    async invoke(command, args) {
      if (command === 'current_print_job') return pending;
      if (command === 'print_view_ready') ready.push(args as PrintViewReady);
      return null;
    },
    subscribe(handler) {
      handlers.push(handler);
      return () => (handlers = handlers.filter((h) => h !== handler));
    },
  };
  setTransport(fake);
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  setTransport(null);
});

const job = (id: number, markdown: string, pageMarginMm: number | null = null): PrintSource => ({
  id,
  markdown,
  vaultRoot: '/vault',
  pageMarginMm,
});
const send = (j: PrintSource) => act(async () => handlers.forEach((h) => h('vaskel-print', j)));
const settle = () => act(() => new Promise((r) => setTimeout(r, 50)));

test.each([
  ['the same job by event and by the late answer to the ask at start', [1], 1, [1]],
  ['a newer job by event, then the older one by the answer', [2], 1, [2]],
  ['the answer first, then a newer job by event', [], 1, [1, 2]],
])('%s: each job is rendered once', async (_, eventsFirst, answered, readyIds) => {
  await act(async () => root.render(<PrintWindow />));
  for (const id of eventsFirst) await send(job(id, `# Job ${id}\n`));
  await settle();
  await act(async () => answerJob(job(answered, `# Job ${answered}\n`)));
  await settle();
  if (eventsFirst.length === 0) {
    await send(job(2, '# Job 2\n'));
    await settle();
  }
  expect(ready.map((r) => r.id)).toEqual(readyIds);
  const last = readyIds[readyIds.length - 1];
  expect(host.querySelector('.prose-note h1')?.textContent).toBe(`Job ${last}`);
});

// The page margin itself is seen in the browser test: this page's style
// sheets leave out @page rules.
test('a PDF job with a margin of its own: the note loses its padding', async () => {
  await act(async () => root.render(<PrintWindow />));
  await act(async () => answerJob(null));
  await send(job(3, 'text\n', 20));
  await settle();
  expect(ready).toHaveLength(1);
  // The note goes back in the element that gives it the note pane's look.
  expect(ready[0].bodyHtml).toMatch(/^<div class="rich-note note-text"><div [^>]*class="[^"]*prose-note/);
  expect(ready[0].pageCss).toContain('padding: 12mm 16mm 16mm !important');
  const unpadded = /^\.prose-note \{ padding: 0(px)? !important; \}$/m;
  expect(ready[0].pageCss).toMatch(unpadded);
  await send(job(4, 'text\n'));
  await settle();
  expect(ready[1].pageCss).not.toMatch(unpadded);
});

test('ticking a task or clicking a formula changes nothing', async () => {
  await act(async () => root.render(<PrintWindow />));
  await act(async () => answerJob(job(5, '- [ ] call the harbour\n\nA formula $x^2$.\n')));
  // Drawn and handed back: the formula has its KaTeX form by then.
  await expect.poll(async () => (await settle(), ready.length)).toBe(1);
  const before = host.querySelector('.prose-note')!.innerHTML;
  await act(async () => {
    host.querySelector<HTMLInputElement>('input[type="checkbox"]')!.click();
    host.querySelector<HTMLElement>('.tiptap-mathematics-render')!.click();
  });
  await settle();
  expect(host.querySelector('.math-editing')).toBeNull();
  expect(host.querySelector('.prose-note')!.innerHTML).toBe(before);
});
