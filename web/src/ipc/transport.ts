// The one place that knows how the page reaches the back end: the desktop
// shell's `ipc` bridge, or the dev host's HTTP endpoints when the page is
// served by `vaskel-devhost serve` (browser tests, `npm run dev`).

export type EventHandler = (event: string, payload: unknown) => void;

export interface Transport {
  readonly kind: 'desktop' | 'devhost';
  // Resolves with the command's value; rejects with the raw error value (the
  // back end's error object, the shell's refusal text, or the page's own
  // failure).
  invoke(command: string, args: unknown): Promise<unknown>;
  // The same reply's bytes, for a caller that reads a long value a part at
  // a time (readBytes reads them as invoke would). A transport without it
  // is asked with invoke.
  invokeBytes?(command: string, args: unknown): Promise<ReplyBytes>;
  // Every back-end event meant for this window.
  subscribe(handler: EventHandler): () => void;
}

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

// Both hosts answer with the same envelope: {"ok":true,"value":...} or
// {"ok":false,"error":...}. A body that is no envelope (a refusal page, a
// proxy's error) rejects with its text.
export async function readReply(
  response: Response,
  read: (r: Response) => Promise<string> = (r) => r.text(),
): Promise<unknown> {
  return replyValue(await read(response), response.status);
}

function replyValue(text: string, status: number): unknown {
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    throw text.trim() || `HTTP ${status}`;
  }
  if (reply !== null && typeof reply === 'object' && 'ok' in reply) {
    const r = reply as { ok: unknown; value?: unknown; error?: unknown };
    if (r.ok === true) return r.value === undefined ? null : r.value;
    if (r.ok === false) throw r.error === undefined ? null : r.error;
  }
  throw `malformed reply: ${text.slice(0, 200)}`;
}

export interface ReplyBytes {
  bytes: Uint8Array;
  status: number;
}

// The value of a reply read as bytes, or its refusal: what invoke gives.
export function readBytes(reply: ReplyBytes): unknown {
  return replyValue(new TextDecoder().decode(reply.bytes), reply.status);
}

const LARGE_BODY = 64 * 1024;

// Chromium's text() hands over a large body well after its last byte came
// in: 15-20 ms for a 1.3 MB search answer. Decoded piece by piece as the
// bytes arrive, the text is whole a few milliseconds after them. The same
// text: UTF-8 with bad bytes replaced and a leading BOM dropped.
// A small reply, or one of unknown length, is read whole as before: the
// gain is in large ones alone.
export async function streamedText(response: Response, from = LARGE_BODY): Promise<string> {
  if (!response.body || !(Number(response.headers.get('content-length')) > from)) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    text += decoder.decode(value, { stream: true });
  }
  return text + decoder.decode();
}

// The body's bytes; a large one is gathered as it arrives, into one buffer
// of its told length.
export async function streamedBytes(response: Response, from = LARGE_BODY): Promise<Uint8Array> {
  const length = Number(response.headers.get('content-length'));
  if (!response.body || !(length > from)) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  let bytes = new Uint8Array(length);
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (at + value.length > bytes.length) {
      const more = new Uint8Array(Math.max(bytes.length * 2, at + value.length));
      more.set(bytes.subarray(0, at));
      bytes = more;
    }
    bytes.set(value, at);
    at += value.length;
  }
  return at === bytes.length ? bytes : bytes.subarray(0, at);
}

function requestBody(args: unknown): RequestInit {
  // text/plain keeps the request simple, so no preflight is ever needed.
  return {
    method: 'POST',
    headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
    body: JSON.stringify(args ?? {}),
  };
}

// The window's label, as the host put it into the page's address.
export function labelFromSearch(search: string): string | null {
  try {
    return new URLSearchParams(search).get('window');
  } catch {
    return null;
  }
}

type Listeners = Set<EventHandler>;

function fanOut(listeners: Listeners, event: string, payload: unknown) {
  for (const l of [...listeners]) {
    try {
      l(event, payload);
    } catch (e) {
      console.error(e);
    }
  }
}

// The shell calls this function of the page for every event it sends to the
// page's web view; the payload comes as JSON text.
declare global {
  interface Window {
    __vaskel_event?: (event: string, payloadJson: string) => void;
  }
}

const desktopUrl = (command: string) => `ipc://localhost/${encodeURIComponent(command)}`;

export function desktopTransport(win: Window = window, doFetch: Fetch = (i, o) => fetch(i, o)): Transport {
  const listeners: Listeners = new Set();
  win.__vaskel_event = (event, payloadJson) => {
    let payload: unknown = null;
    try {
      payload = payloadJson === undefined || payloadJson === '' ? null : JSON.parse(payloadJson);
    } catch {
      payload = null;
    }
    // The name only: with the shell's console output on, this shows which
    // events reached the page.
    console.info(`vaskel event: ${event}`);
    fanOut(listeners, event, payload);
  };
  return {
    kind: 'desktop',
    async invoke(command, args) {
      return readReply(await doFetch(desktopUrl(command), requestBody(args)));
    },
    async invokeBytes(command, args) {
      const response = await doFetch(desktopUrl(command), requestBody(args));
      return { bytes: new Uint8Array(await response.arrayBuffer()), status: response.status };
    },
    subscribe(handler) {
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
  };
}

function devhostRequest(label: string, command: string, args: unknown): [string, RequestInit] {
  const url = `/invoke/${encodeURIComponent(command)}?window=${encodeURIComponent(label)}`;
  const init = requestBody(args);
  // Chromium's fetch holds the page while it takes a long string body
  // (half a second for a 1 MB note's save on a busy machine); a Blob
  // of the same text goes out without holding up the next keystroke.
  if (typeof init.body === 'string' && init.body.length > LARGE_BODY) {
    init.body = new Blob([init.body], { type: 'text/plain;charset=UTF-8' });
  }
  return [url, init];
}

export interface EventSourceLike {
  addEventListener(type: 'message', listener: (ev: { data: string }) => void): void;
  close(): void;
}

export function devhostTransport(
  label: string,
  doFetch: Fetch = (i, o) => fetch(i, o),
  openEvents: (url: string) => EventSourceLike = (url) => new EventSource(url),
): Transport {
  const listeners: Listeners = new Set();
  let source: EventSourceLike | null = null;
  const connect = () => {
    if (source) return;
    source = openEvents('/events');
    source.addEventListener('message', (ev) => {
      let msg: { event?: unknown; window?: unknown; payload?: unknown };
      try {
        msg = JSON.parse(ev.data);
      } catch {
        return;
      }
      if (typeof msg.event !== 'string') return;
      // The dev host sends every event to every page; each page keeps those
      // sent to all windows and those sent to its own label.
      if (msg.window !== null && msg.window !== undefined && msg.window !== label) return;
      fanOut(listeners, msg.event, msg.payload ?? null);
    });
  };
  return {
    kind: 'devhost',
    async invoke(command, args) {
      return readReply(await doFetch(...devhostRequest(label, command, args)), (r) => streamedText(r));
    },
    async invokeBytes(command, args) {
      const response = await doFetch(...devhostRequest(label, command, args));
      return { bytes: await streamedBytes(response), status: response.status };
    },
    subscribe(handler) {
      connect();
      listeners.add(handler);
      return () => {
        listeners.delete(handler);
        if (listeners.size === 0 && source) {
          source.close();
          source = null;
        }
      };
    },
  };
}

let current: Transport | null = null;

// Chosen once per page: our own pages in the desktop shell are served over
// the `app` scheme; anything else is the dev host.
export function transport(): Transport {
  if (!current) {
    const label = labelFromSearch(window.location.search) ?? 'main';
    current = window.location.protocol === 'app:' ? desktopTransport() : devhostTransport(label);
  }
  return current;
}

// Tests put a transport of their own in place.
export function setTransport(t: Transport | null) {
  current = t;
}
