// A small W3C WebDriver client over fetch: the few commands the desktop
// suite needs, against WebKitWebDriver.
export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
  }
}

// A reference to an element as the protocol names it.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export interface ElementRef {
  [ELEMENT]: string;
}

// Key values of the protocol's keyboard (the Unicode private use area).
export const Keys = {
  control: '\uE009',
  shift: '\uE008',
  alt: '\uE00A',
  enter: '\uE007',
  escape: '\uE00C',
  backspace: '\uE003',
  tab: '\uE004',
  arrowDown: '\uE015',
  arrowUp: '\uE013',
} as const;

async function call<T>(base: string, method: string, path: string, body?: unknown, timeout = 120_000): Promise<T> {
  // A program that never answers (one started without leave to be driven
  // leaves a new session waiting for ever) fails the call instead.
  const res = await fetch(base + path, {
    signal: AbortSignal.timeout(timeout),
    method,
    headers: body === undefined ? undefined : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed: { value?: unknown } = {};
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError('bad answer', `${method} ${path}: ${text.slice(0, 200)}`);
  }
  const value = parsed.value as { error?: string; message?: string } | undefined;
  if (!res.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new WebDriverError(
      value?.error ?? String(res.status),
      `${method} ${path}: ${value?.message ?? text.slice(0, 200)}`,
    );
  }
  return parsed.value as T;
}

export class Session {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(server: string, capabilities: Record<string, unknown>): Promise<Session> {
    const value = await call<{ sessionId: string }>(server, 'POST', '/session', {
      capabilities: { alwaysMatch: capabilities },
    });
    return new Session(server, value.sessionId);
  }

  private cmd<T>(method: string, path: string, body?: unknown): Promise<T> {
    return call<T>(this.base, method, `/session/${this.id}${path}`, body ?? (method === 'POST' ? {} : undefined));
  }

  async quit(): Promise<void> {
    await call(this.base, 'DELETE', `/session/${this.id}`);
  }

  // The page's function body runs with `arguments`; its value comes back.
  execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.cmd<T>('POST', '/execute/sync', { script, args });
  }

  // The last argument is the callback that ends the script.
  executeAsync<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.cmd<T>('POST', '/execute/async', { script, args });
  }

  async find(css: string): Promise<ElementRef> {
    return this.cmd<ElementRef>('POST', '/element', { using: 'css selector', value: css });
  }

  async findAll(css: string): Promise<ElementRef[]> {
    return this.cmd<ElementRef[]>('POST', '/elements', { using: 'css selector', value: css });
  }

  click(el: ElementRef): Promise<void> {
    return this.cmd('POST', `/element/${el[ELEMENT]}/click`);
  }

  sendKeys(el: ElementRef, text: string): Promise<void> {
    return this.cmd('POST', `/element/${el[ELEMENT]}/value`, { text });
  }

  text(el: ElementRef): Promise<string> {
    return this.cmd<string>('GET', `/element/${el[ELEMENT]}/text`);
  }

  // Keys pressed in order and let go in reverse: a chord such as
  // [Keys.control, 'k'].
  async chord(...keys: string[]): Promise<void> {
    const actions = [
      ...keys.map((value) => ({ type: 'keyDown', value })),
      ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.cmd('DELETE', '/actions');
  }

  // Text typed into whatever holds the focus, key by key.
  async type(text: string): Promise<void> {
    const actions = [...text].flatMap((value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ]);
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  windowHandles(): Promise<string[]> {
    return this.cmd<string[]>('GET', '/window/handles');
  }

  windowHandle(): Promise<string> {
    return this.cmd<string>('GET', '/window');
  }

  switchTo(handle: string): Promise<void> {
    return this.cmd('POST', '/window', { handle });
  }

  title(): Promise<string> {
    return this.cmd<string>('GET', '/title');
  }

  url(): Promise<string> {
    return this.cmd<string>('GET', '/url');
  }

  // A PNG of the view.
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.cmd<string>('GET', '/screenshot'), 'base64');
  }
}
