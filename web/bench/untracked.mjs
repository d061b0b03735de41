// Chromium driven over its own debugging protocol with no network tracking.
// With the tracking on (as playwright has it), the browser's tools decode
// every large reply a second time on the page's thread, 8-12 ms for the 1-2
// MB answers of a large vault, which a user's window never spends.
import { spawn } from 'node:child_process';
import { join } from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function launchUntracked(work) {
  const browser = spawn(
    '/usr/bin/chromium',
    [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-renderer-backgrounding',
      '--disable-background-timer-throttling',
      '--remote-debugging-port=0',
      `--user-data-dir=${join(work, 'untracked-profile')}`,
      'about:blank',
    ],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const address = await new Promise((ok) => {
    let err = '';
    browser.stderr.on('data', (d) => {
      err += d;
      const m = err.match(/ws:\/\/\S+/);
      if (m) ok(m[0]);
    });
  });
  const socket = new WebSocket(address);
  await new Promise((r) => (socket.onopen = r));
  let id = 0;
  const waiting = new Map();
  socket.onmessage = (m) => {
    const d = JSON.parse(m.data);
    waiting.get(d.id)?.(d);
    waiting.delete(d.id);
  };
  const send = (method, params = {}, sessionId) =>
    new Promise((r) => {
      waiting.set(++id, r);
      socket.send(JSON.stringify({ id, method, params, sessionId }));
    });

  return {
    async newPage({ width = 1280, height = 800 } = {}) {
      const { result } = await send('Target.createTarget', { url: 'about:blank' });
      const s = (await send('Target.attachToTarget', { targetId: result.targetId, flatten: true })).result.sessionId;
      await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, s);
      const page = {
        send: (method, params) => send(method, params, s),
        // The value of an expression, promises awaited; throws what it throws.
        // A page behind another gets no frames: it is brought to the front.
        async evaluate(expression) {
          await send('Page.bringToFront', {}, s);
          const { result } = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, s);
          if (result?.exceptionDetails) throw new Error(result.exceptionDetails.exception?.description ?? 'evaluate');
          return result?.result?.value;
        },
        async waitFor(expression, timeout = 120_000) {
          for (const end = Date.now() + timeout; Date.now() < end; await sleep(50))
            if (await page.evaluate(expression)) return;
          throw new Error(`timed out waiting for ${expression}`);
        },
        async goto(url) {
          await page.evaluate('document.body && (document.body.dataset.ready = "")');
          await send('Page.navigate', { url }, s);
        },
        close: () => send('Target.closeTarget', { targetId: result.targetId }),
      };
      return page;
    },
    async close() {
      socket.close();
      browser.kill();
      await new Promise((r) => (browser.exitCode !== null ? r() : browser.once('exit', r)));
    },
  };
}
