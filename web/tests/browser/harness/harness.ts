// A page for the browser tests only: the real command client and shell
// interface, bundled as the front end bundles them, reachable from the test.
import { commandClient } from '../../../src/ipc/commands';
import { CommandError } from '../../../src/ipc/errors';
import { invokeCommand } from '../../../src/ipc/invoke';
import { toCommandError } from '../../../src/ipc/errors';
import { emit, emitTo, listen, openUrl } from '../../../src/ipc/shell';
import { transport } from '../../../src/ipc/transport';

declare global {
  interface Window {
    harness: unknown;
  }
}

// What a test sees of a failed call: the CommandError's fields, or a note
// that the rejection was something else.
async function outcome(p: Promise<unknown>) {
  try {
    return { ok: true, value: await p };
  } catch (e) {
    if (e instanceof CommandError) return { ok: false, isCommandError: true, kind: e.kind, message: e.message };
    return { ok: false, isCommandError: false, text: String(e) };
  }
}

const received: { name: string; payload: unknown }[] = [];

window.harness = {
  outcome,
  commandClient,
  invokeCommand,
  emit,
  emitTo,
  openUrl,
  // A shell command by its bare name, as the shell interface sends them.
  async shellCall(name: string, args: Record<string, unknown> = {}) {
    try {
      return await transport().invoke(`shell:${name}`, args);
    } catch (e) {
      throw toCommandError(e);
    }
  },
  received,
  async listenTo(name: string) {
    await listen(name, (payload) => received.push({ name, payload }));
  },
};
document.getElementById('root')!.dataset.ready = 'yes';
