// @vitest-environment happy-dom
// How the end of an export is announced: the written file with its way to
// the file manager, and rich text on the clipboard where the shell did not
// put it there.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setTransport, type Transport } from '../../ipc/transport';

const sonner = vi.hoisted(() => {
  const toast = Object.assign(vi.fn(), { error: vi.fn(), warning: vi.fn() });
  return { toast };
});
vi.mock('sonner', () => sonner);

const { copyRichText, notifyExported } = await import('./outcomes');

let invoked: [string, unknown][];
let reveal: () => Promise<unknown>;
beforeEach(() => {
  invoked = [];
  reveal = async () => null;
  const fake: Transport = {
    kind: 'devhost',
    invoke: async (command, args) => {
      invoked.push([command, args]);
      return command === 'reveal_export' ? reveal() : null;
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
  sonner.toast.mockClear();
  sonner.toast.error.mockClear();
});
afterEach(() => setTransport(null));

describe('a written file', () => {
  test('is announced with its path and shown in the file manager from the notice', async () => {
    notifyExported('/out/Trip.pdf');
    const [text, options] = sonner.toast.mock.calls[0];
    expect([text, options.description, options.action.label]).toEqual([
      'Note exported',
      '/out/Trip.pdf',
      'Show in Finder',
    ]);
    options.action.onClick();
    await vi.waitFor(() => expect(invoked).toEqual([['reveal_export', { path: '/out/Trip.pdf' }]]));
    expect(sonner.toast.error).not.toHaveBeenCalled();
  });

  test('a file that cannot be shown gives the error’s message', async () => {
    reveal = () => Promise.reject({ kind: 'invalid_path', message: 'invalid path: not an exported file' });
    notifyExported('/out/Trip.pdf');
    sonner.toast.mock.calls[0][1].action.onClick();
    await vi.waitFor(() =>
      expect(sonner.toast.error).toHaveBeenCalledWith('invalid path: not an exported file', undefined),
    );
  });
});

describe('rich text', () => {
  const clipboard = { write: vi.fn(), writeText: vi.fn() };
  beforeEach(() => {
    clipboard.write.mockReset();
    clipboard.writeText.mockReset();
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: clipboard });
  });

  test('the shell filled the clipboard: the page only says so', async () => {
    await copyRichText('<p>x</p>', 'x', true);
    expect(clipboard.write).not.toHaveBeenCalled();
    expect(clipboard.writeText).not.toHaveBeenCalled();
    expect(sonner.toast).toHaveBeenCalledWith('Copied as rich text', undefined);
  });

  test.each([
    ['both forms as one item', async () => {}, 'none', 'Copied as rich text'],
    [
      'the plain text where the clipboard takes nothing else',
      async () => Promise.reject(new Error('no html')),
      'x',
      'Copied as rich text',
    ],
  ])('%s', async (_, write, plain, said) => {
    clipboard.write.mockImplementation(write);
    clipboard.writeText.mockResolvedValue(undefined);
    await copyRichText('<p>x</p>', 'x', false);
    expect(clipboard.write).toHaveBeenCalledTimes(1);
    const item = clipboard.write.mock.calls[0][0][0] as ClipboardItem;
    expect([...item.types].sort()).toEqual(['text/html', 'text/plain']);
    expect(clipboard.writeText.mock.calls.map((c) => c[0])).toEqual(plain === 'none' ? [] : [plain]);
    expect(sonner.toast).toHaveBeenCalledWith(said, undefined);
  });

  test('a clipboard that takes nothing: the error’s message', async () => {
    clipboard.write.mockRejectedValue(new Error('denied'));
    clipboard.writeText.mockRejectedValue(new Error('Write permission denied.'));
    await copyRichText('<p>x</p>', 'x', false);
    expect(sonner.toast.error).toHaveBeenCalledWith('Write permission denied.', undefined);
    expect(sonner.toast).not.toHaveBeenCalled();
  });
});
