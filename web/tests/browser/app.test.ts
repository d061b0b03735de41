// The built front end served by the real command layer, in chromium.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { distDir, mainWindow, startDevhost, type DevHost } from './support';

// The note of the pane that is shown.
const shownNote = '[data-pane][data-shown="true"] [data-note-key]';

const app = mainWindow({ open: false });

describe('windows', () => {
  it.each([
    ['settings', '[data-window="settings"]'],
    ['print', '[data-window="print"]'],
  ])('a page labelled %s mounts its own root', async (label, selector) => {
    const { page } = app;
    await page.goto(new URL(`/index.html?window=${label}`, app.host.url).toString());
    await page.waitForSelector(selector, { state: 'attached' });
    expect(await page.getByTestId('vault-name').count()).toBe(0);
  });

  it('an unknown label mounts the main window', async () => {
    const { page } = app;
    await page.goto(new URL('/index.html?window=elsewhere', app.host.url).toString());
    await expect.poll(() => page.getByTestId('vault-name').count()).toBe(1);
  });
});

describe('main window', () => {
  it('starts, asks startup and shows the vault with its notes', async () => {
    const { page } = app;
    const calls: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().includes('/invoke/')) calls.push(new URL(r.url()).pathname);
    });
    await page.goto(app.host.url);
    await expect.poll(() => page.getByTestId('vault-name').textContent()).toBe(basename(app.host.vault!));
    await expect.poll(() => page.locator('[data-rel="First note.md"]').count()).toBe(1);
    expect(calls).toContain('/invoke/startup');
  });

  it('reloads the tree when a note changes on disk', async () => {
    const { page } = app;
    await page.goto(app.host.url);
    await expect.poll(() => page.getByTestId('vault-name').textContent()).toBe(basename(app.host.vault!));
    // The page subscribes once the vault is shown; a file written before the
    // subscription is up goes unannounced, so write until one is announced.
    let n = 0;
    await expect
      .poll(
        async () => {
          writeFileSync(join(app.host.vault!, 'notes', `From outside ${++n}.md`), 'hello\n');
          return page.locator('[data-rel^="From outside"]').count();
        },
        { timeout: 20_000, interval: 1500 },
      )
      .toBeGreaterThan(0);
  });

  // The dev host's /system-open stands in for the system asking the
  // application to open files and links.
  const systemOpen = (urls: string[]) =>
    fetch(new URL('/system-open', app.host.url), { method: 'POST', body: JSON.stringify(urls) });

  it('opens a Markdown file the system hands over while the vault is shown', async () => {
    const { page } = app;
    await page.goto(app.host.url);
    await expect.poll(() => page.getByTestId('vault-name').textContent()).toBe(basename(app.host.vault!));
    const outside = join(dirname(app.host.vault!), 'Loose notes');
    mkdirSync(outside, { recursive: true });
    writeFileSync(join(outside, 'Shopping list.md'), '- milk\n');
    // The page may still be subscribing; the file waits in the back end's
    // queue either way, so ask until it is shown.
    await expect
      .poll(
        async () => {
          expect((await systemOpen([pathToFileURL(join(outside, 'Shopping list.md')).href])).ok).toBe(true);
          return page
            .locator(shownNote)
            .getAttribute('data-note-key', { timeout: 1000 })
            .catch(() => null);
        },
        { timeout: 20_000, interval: 1500 },
      )
      .toBe(`external:${realpathSync(join(outside, 'Shopping list.md'))}`);
    await expect.poll(() => page.locator(`${shownNote} [data-testid="note-title"]`).inputValue()).toBe('Shopping list');
  });

  it('follows a vaskel link to a note and shows why an unusable one fails', async () => {
    const { page } = app;
    await page.goto(app.host.url);
    await expect.poll(() => page.getByTestId('vault-name').textContent()).toBe(basename(app.host.vault!));
    await expect
      .poll(
        async () => {
          await systemOpen(['vaskel://open?note=First%20note']);
          return page
            .locator(shownNote)
            .getAttribute('data-note-key', { timeout: 1000 })
            .catch(() => null);
        },
        { timeout: 20_000, interval: 1500 },
      )
      .toBe('vault:First note.md');
    await systemOpen(['vaskel://open?note=Nowhere']);
    await expect.poll(() => page.getByText('Could not open that vaskel:// link').count()).toBeGreaterThan(0);
    await expect.poll(() => page.getByText('no note Nowhere.md in this vault').count()).toBeGreaterThan(0);
  });

  it('serves the page under the policy with the hash of each script', async () => {
    const response = await fetch(app.host.url);
    const policy = response.headers.get('content-security-policy') ?? '';
    expect(policy).toContain("default-src 'self'");
    expect(policy).toContain("img-src 'self' asset: http://asset.localhost data: https:");
    const scripts = readdirSync(join(distDir, 'assets')).filter((f) => f.endsWith('.js'));
    expect(scripts.length).toBeGreaterThan(0);
    for (const s of scripts) {
      const digest = createHash('sha256')
        .update(readFileSync(join(distDir, 'assets', s)))
        .digest('base64');
      expect(policy).toContain(`'sha256-${digest}'`);
    }
  });

  it('refuses an inline script the policy does not list', async () => {
    const { page } = app;
    await page.goto(app.host.url);
    const outcome = await page.evaluate(
      () =>
        new Promise<string>((done) => {
          document.addEventListener('securitypolicyviolation', (e) => done(`blocked ${e.violatedDirective}`), {
            once: true,
          });
          const s = document.createElement('script');
          s.textContent = 'window.__ran = true; document.title = "ran"';
          document.head.appendChild(s);
          setTimeout(() => done((window as unknown as { __ran?: boolean }).__ran ? 'ran' : 'silent'), 2000);
        }),
    );
    expect(outcome).toMatch(/^blocked script-src/);
  });

  it('shows images from data addresses and refuses plain http ones', async () => {
    const { page } = app;
    await page.goto(app.host.url);
    const outcome = await page.evaluate(async () => {
      const load = (src: string) =>
        new Promise<string>((done) => {
          const img = new Image();
          img.onload = () => done('loaded');
          img.onerror = () => done('refused');
          img.src = src;
        });
      const violations: string[] = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const data = await load(
        'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
      );
      const http = await load('http://127.0.0.1:9/pixel.png');
      return { data, http, violations };
    });
    expect(outcome.data).toBe('loaded');
    expect(outcome.http).toBe('refused');
    expect(outcome.violations).toContain('img-src');
  });

  it.each([
    ['/', 'text/html'],
    ['/somewhere/else', 'text/html'],
    ['/vaskel-icon.png', 'image/png'],
  ])('answers %s with %s', async (path, type) => {
    const r = await fetch(new URL(path, app.host.url));
    expect(r.status).toBe(200);
    expect(r.headers.get('content-type')).toBe(type);
  });

  it('serves the fonts with a font type', async () => {
    const fonts = readdirSync(join(distDir, 'assets')).filter((f) => f.endsWith('.woff2'));
    expect(fonts.length).toBeGreaterThan(0);
    const r = await fetch(new URL(`/assets/${fonts[0]}`, app.host.url));
    expect(r.headers.get('content-type')).toBe('font/woff2');
  });

  it('refuses a request that names another host or comes from another origin', async () => {
    const fromElsewhere = await fetch(new URL('/invoke/load_tree', app.host.url), {
      method: 'POST',
      body: '{}',
      headers: { Origin: 'http://example.com' },
    });
    expect(fromElsewhere.status).toBe(403);
  });
});

describe('main window without a vault', () => {
  let bare: DevHost;
  beforeAll(async () => {
    bare = await startDevhost({ web: distDir });
  });
  afterAll(async () => {
    await bare?.stop();
  });

  it('shows the welcome screen when no vault is saved', async () => {
    const { page } = app;
    await page.goto(bare.url);
    await expect
      .poll(() => page.getByTestId('welcome-tagline').textContent())
      .toBe('Plain markdown notes. Yours, on disk.');
    expect(await page.getByTestId('vault-name').count()).toBe(0);
  });
});
