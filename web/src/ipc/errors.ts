// The one error type of every failed back-end call.

export const ERROR_KINDS = [
  'no_vault',
  'vault_missing',
  'not_found',
  'invalid_path',
  'invalid_input',
  'io',
  'conflict',
  'network',
  'other',
] as const;

export type ErrorKind = (typeof ERROR_KINDS)[number];

const KNOWN_KINDS: ReadonlySet<string> = new Set(ERROR_KINDS);

export class CommandError extends Error {
  readonly kind: ErrorKind;

  constructor(kind: ErrorKind, message: string) {
    super(message);
    this.name = 'CommandError';
    this.kind = kind;
  }
}

function asText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v !== null && typeof v === 'object') {
    try {
      return JSON.stringify(v);
    } catch {
      return String(v);
    }
  }
  return String(v);
}

// An object with a message is the back end's error object (or a failure of
// the page itself, such as a fetch that could not reach the bridge); its kind
// counts only when it is one of ours, so a stray `kind` never leaks through.
// Everything else, the shell's plain-text refusals above all, is `other`.
export function toCommandError(v: unknown): CommandError {
  if (v instanceof CommandError) return v;
  if (v !== null && typeof v === 'object' && 'message' in v) {
    const o = v as { message: unknown; kind?: unknown };
    const kind = typeof o.kind === 'string' && KNOWN_KINDS.has(o.kind) ? (o.kind as ErrorKind) : 'other';
    return new CommandError(kind, asText(o.message));
  }
  return new CommandError('other', asText(v));
}
