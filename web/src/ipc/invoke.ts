import { toCommandError } from './errors';
import { transport } from './transport';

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
