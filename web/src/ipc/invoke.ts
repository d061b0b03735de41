import { toCommandError } from './errors';
import { transport, type ReplyBytes } from './transport';

// Calls one back-end command. Resolves with its JSON result unchanged (null
// for a command without a value); rejects with a CommandError. Nothing else:
// no retry, no time-out, no caching, no notification.
export async function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await transport().invoke(command, args)) as T;
  } catch (e) {
    throw toCommandError(e);
  }
}

// The same, for a long answer the caller reads a part at a time: its bytes,
// or its value from a transport that gives no bytes. Only a refusal to send
// rejects here; the reply's own refusal comes when it is read (readBytes).
export async function invokeCommandBytes(
  command: string,
  args: Record<string, unknown>,
): Promise<{ reply: ReplyBytes } | { value: unknown }> {
  try {
    const t = transport();
    return t.invokeBytes ? { reply: await t.invokeBytes(command, args) } : { value: await t.invoke(command, args) };
  } catch (e) {
    throw toCommandError(e);
  }
}
