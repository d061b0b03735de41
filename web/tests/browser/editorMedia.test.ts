// Images in the rich editor against the real back end: a pasted or dropped
// image is stored (the vault's image store, or `assets/` beside an
// external note), linked relatively and shown; with an upload command that
// fails the local image stays and the notice says why; pasted HTML becomes
// only what the editor's schema knows.
import { chmodSync, existsSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import {
  currentPane as pane,
  mainWindow,
  richEditor as editor,
  toastTexts as toastText,
  openRichNote as openNote,
  caretAtEnd as caretAfter,
  shot,
  tempDir,
} from './support';

const home = tempDir('vaskel-home-');
const failing = join(home, 'upload-fails.sh');
writeFileSync(failing, '#!/bin/sh\necho "host unreachable" >&2\necho "second line" >&2\nexit 2\n');
chmodSync(failing, 0o755);

const app = mainWindow({
  home,
  vault: {
    'Paste.md': 'Above the image.\n\nBelow the image.\n',
    'Drop.md': 'Drop here.\n',
    'Upload.md': 'Upload here.\n',
    'Html.md': 'Html here.\n',
    'Showcase.md':
      '# Trip to the coast\n\nPlan the weekend with [[Paste]] and the [tide tables](https://example.com/tides). A link to [[Nowhere yet]] is still broken.\n\n- [ ] Pack the bag\n- [x] Book the train\n- [ ] Call the harbour office\n\n| Day | Place | Notes |\n|---|---|---|\n| Sat | Harbour | Boat at 10 |\n| Sun | Cliffs | Long walk |\n\nThe view from the pier:\n',
  },
  width: 1280,
  height: 800,
});

const disk = (rel: string) => readFileSync(join(app.host.vault!, 'notes', rel), 'utf8');
const store = () => join(app.host.vault!, '.vaskel', 'assets');
const storeFiles = () => (existsSync(store()) ? readdirSync(store()) : []);

// A real PNG drawn in the page, pasted (or dropped at the paragraph holding `dropOn`).
async function giveImage(page: Page, how: 'paste' | 'drop', dropOn?: string) {
  await page.evaluate(
    async ({ how, dropOn }) => {
      const canvas = new OffscreenCanvas(240, 120);
      const g = canvas.getContext('2d')!;
      g.fillStyle = '#167a6e';
      g.fillRect(0, 0, 240, 120);
      g.fillStyle = '#fff';
      g.fillRect(20, 20, 80, 80);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      const data = new DataTransfer();
      data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
      const target = document.querySelector('[data-pane][data-current="true"] .ProseMirror')!;
      if (how === 'paste') {
        target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        return;
      }
      const p = [...target.querySelectorAll('p')].find((el) => el.textContent?.includes(dropOn ?? ''))!;
      const box = p.getBoundingClientRect();
      const at = {
        clientX: box.right - 2,
        clientY: box.top + box.height / 2,
        bubbles: true,
        cancelable: true,
        dataTransfer: data,
      };
      p.dispatchEvent(new DragEvent('dragenter', at));
      p.dispatchEvent(new DragEvent('dragover', at));
      p.dispatchEvent(new DragEvent('drop', at));
    },
    { how, dropOn },
  );
}

// The images of the editor that the page actually decoded (not the
// editor's own caret helper after a widget that ends a line).
const shownImages = (page: Page) =>
  editor(page)
    .locator('img:not(.ProseMirror-separator)')
    .evaluateAll((imgs) =>
      imgs.map((i) => ({ src: i.getAttribute('data-vault-src'), width: (i as HTMLImageElement).naturalWidth })),
    );

it('a pasted PNG lands in .vaskel/assets and shows', async () => {
  const { page } = app;
  await openNote(page, 'Paste.md');
  await caretAfter(page, 'Above the image.');
  await page.keyboard.press('Enter');
  await giveImage(page, 'paste');
  await expect.poll(storeFiles).toHaveLength(1);
  const [name] = storeFiles();
  expect(name).toMatch(/^[0-9a-f-]{36}\.png$/);
  // The file holds the pasted PNG itself.
  expect(readFileSync(join(store(), name)).subarray(1, 4).toString()).toBe('PNG');
  await expect
    .poll(() => disk('Paste.md'))
    .toBe(`Above the image.\n\n![](.vaskel/assets/${name})\n\nBelow the image.\n`);
  await expect.poll(() => shownImages(page)).toEqual([{ src: `.vaskel/assets/${name}`, width: 240 }]);

  // Its menu opens the file through the back end's image opener, with its full path.
  const opened: string[] = [];
  const onRequest = (r: { url(): string; postData(): string | null }) => {
    if (new URL(r.url()).pathname === '/invoke/open_local_image') opened.push(JSON.parse(r.postData() ?? '{}').path);
  };
  page.on('request', onRequest);
  await editor(page).locator('img').click({ button: 'right' });
  const menu = page.getByRole('menu');
  await expect
    .poll(() => menu.getByRole('menuitem').allInnerTexts())
    .toEqual(['View larger', 'Upload image', 'Open in browser', 'Copy image', 'Save image as…']);
  await shot(page, 'image-menu-en-light');
  // "View larger" shows the image at full size, with the source drawn now; Escape closes it.
  await menu.getByRole('menuitem', { name: 'View larger' }).click();
  const view = page.locator('.image-lightbox[data-open="true"]');
  await view.waitFor();
  const drawn = await editor(page)
    .locator('img:not(.ProseMirror-separator)')
    .first()
    .evaluate((i: HTMLImageElement) => i.currentSrc);
  expect(await view.locator('img').evaluate((i: HTMLImageElement) => i.src)).toBe(drawn);
  await shot(page, 'image-view-larger-en-light');
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('.image-lightbox').count()).toBe(0);
  await editor(page).locator('img').click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Open in browser' }).click();
  await expect.poll(() => opened).toEqual([join(app.host.vault!, '.vaskel', 'assets', name)]);
  page.off('request', onRequest);
  await page.waitForTimeout(300);
  expect((await toastText(page)).filter((t) => t.includes('error'))).toEqual([]);
});

it('a click on an image opens its Markdown below it: Enter applies a new alt text, Escape changes nothing', async () => {
  const { page } = app;
  await openNote(page, 'Paste.md');
  const [name] = storeFiles();
  const field = page.getByTestId('image-source-field');
  const input = page.getByRole('textbox', { name: 'Image source' });
  await editor(page).locator('img').click();
  await field.waitFor();
  await expect.poll(() => input.inputValue()).toBe(`![](.vaskel/assets/${name})`);
  expect(await field.innerText()).toContain('Enter to apply · Esc to cancel');
  await shot(page, 'image-source-field-en-light');
  // The alt text is selected: typing replaces it.
  await page.keyboard.type('The pier');
  await page.keyboard.press('Enter');
  await expect.poll(() => field.count()).toBe(0);
  await expect
    .poll(() => disk('Paste.md'))
    .toBe(`Above the image.\n\n![The pier](.vaskel/assets/${name})\n\nBelow the image.\n`);

  await editor(page).locator('img').click();
  await field.waitFor();
  await page.keyboard.type('Thrown away');
  await page.keyboard.press('Escape');
  await expect.poll(() => field.count()).toBe(0);
  await page.waitForTimeout(700);
  expect(disk('Paste.md')).toBe(`Above the image.\n\n![The pier](.vaskel/assets/${name})\n\nBelow the image.\n`);
});

it('a dropped image goes where it is dropped; an image beside an external note goes to its assets folder', async () => {
  const { page } = app;
  await openNote(page, 'Drop.md');
  const before = new Set(storeFiles());
  await giveImage(page, 'drop', 'Drop here.');
  await expect.poll(() => storeFiles().length).toBe(before.size + 1);
  const name = storeFiles().find((f) => !before.has(f))!;
  await expect.poll(() => disk('Drop.md')).toBe(`Drop here.\n\n![](.vaskel/assets/${name})\n`);
  await expect.poll(() => shownImages(page)).toEqual([{ src: `.vaskel/assets/${name}`, width: 240 }]);

  const outside = realpathSync(tempDir('vaskel-outside-'));
  const path = join(outside, 'Draft.md');
  writeFileSync(path, 'Outside text\n');
  await app.host.answerDialog([path]);
  await page.keyboard.press('Control+o');
  await expect.poll(() => pane(page).getAttribute('data-note-key')).toBe(`external:${path}`);
  await caretAfter(page, 'Outside text');
  await page.keyboard.press('Enter');
  await giveImage(page, 'paste');
  await expect
    .poll(() => (existsSync(join(outside, 'assets')) ? readdirSync(join(outside, 'assets')) : []))
    .toHaveLength(1);
  const [beside] = readdirSync(join(outside, 'assets'));
  await expect.poll(() => readFileSync(path, 'utf8')).toBe(`Outside text\n\n![](assets/${beside})\n`);
  await expect.poll(() => shownImages(page)).toEqual([{ src: `assets/${beside}`, width: 240 }]);
  expect(storeFiles().length).toBe(before.size + 1);
  rmSync(outside, { recursive: true, force: true });
});

it('keeps the local image and says why when the upload command fails', async () => {
  const { page } = app;
  await page.evaluate(
    (command) =>
      fetch('/invoke/set_image_upload', {
        method: 'POST',
        body: JSON.stringify({ upload: { mode: 'custom', command } }),
      }),
    failing,
  );
  // The window takes the setting as the settings window would send it.
  await page.reload();
  await page.getByTestId('app-shell').waitFor();
  await openNote(page, 'Upload.md');
  await caretAfter(page, 'Upload here.');
  const before = new Set(storeFiles());
  await giveImage(page, 'paste');
  await expect
    .poll(() => toastText(page))
    .toContain(
      'Upload failed — keeping the local image: network error: upload command failed (exit 2): host unreachable',
    );
  await shot(page, 'upload-failed-toast-en-light');
  const name = storeFiles().find((f) => !before.has(f))!;
  await expect.poll(() => disk('Upload.md')).toBe(`Upload here.\n\n![](.vaskel/assets/${name})\n`);
  await expect.poll(() => shownImages(page)).toEqual([{ src: `.vaskel/assets/${name}`, width: 240 }]);
  expect(await editor(page).locator('img[data-uploading]').count()).toBe(0);
  await app.host.invoke('set_image_upload', { upload: { mode: 'local', command: '' } });
});

it('pasted HTML becomes the editor’s own nodes and runs nothing', async () => {
  const { page } = app;
  await openNote(page, 'Html.md');
  await caretAfter(page, 'Html here.');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData(
      'text/html',
      '<p>Kept <b>bold</b><img src="x" onerror="window.__ran = 1"></p><script>window.__ran = 2</script><iframe src="javascript:window.__ran=3"></iframe><p onclick="window.__ran=4">second</p>',
    );
    data.setData('text/plain', 'Kept bold second');
    const target = document.querySelector('[data-pane][data-current="true"] .ProseMirror')!;
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect.poll(() => editor(page).innerText()).toContain('second');
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
  const dom = await editor(page).evaluate((el) => ({
    scripts: el.querySelectorAll('script, iframe').length,
    handlers: [...el.querySelectorAll('*')].filter((n) => [...n.attributes].some((a) => a.name.startsWith('on')))
      .length,
  }));
  expect(dom).toEqual({ scripts: 0, handlers: 0 });
  await expect.poll(() => disk('Html.md')).toContain('**bold**');
});

async function imageMenuShot(page: Page, name: string) {
  await editor(page).locator('img:not(.ProseMirror-separator)').click({ button: 'right' });
  await expect.poll(() => page.getByRole('menu').getByRole('menuitem').count()).toBe(5);
  await shot(page, name);
  await page.keyboard.press('Escape');
  await expect.poll(() => page.getByRole('menu').count()).toBe(0);
}

it('shows a note with tasks, links, a table and an image in both themes and languages', async () => {
  const { page } = app;
  await openNote(page, 'Showcase.md');
  await caretAfter(page, 'The view from the pier:');
  await giveImage(page, 'paste');
  await expect.poll(async () => (await shownImages(page)).map((i) => i.width)).toEqual([240]);
  await expect.poll(() => disk('Showcase.md')).toContain('![](.vaskel/assets/');
  const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
  for (const language of ['en', 'zh-CN']) {
    await page.evaluate(
      (language) => fetch('/invoke/set_language', { method: 'POST', body: JSON.stringify({ language }) }),
      language,
    );
    await page.evaluate((language) => localStorage.setItem('vaskel:language', language), language);
    await page.reload();
    await page.getByTestId('app-shell').waitFor();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(language);
    await openNote(page, 'Showcase.md');
    await expect.poll(async () => (await shownImages(page)).map((i) => i.width)).toEqual([240]);
    const tag = language === 'en' ? 'en' : 'zh';
    if (await dark()) await page.keyboard.press('Control+Shift+D');
    await shot(page, `showcase-${tag}-light`);
    await imageMenuShot(page, `image-menu-${tag}-light`);
    await page.keyboard.press('Control+Shift+D');
    await expect.poll(dark).toBe(true);
    await shot(page, `showcase-${tag}-dark`);
    await imageMenuShot(page, `image-menu-${tag}-dark`);
    await page.keyboard.press('Control+Shift+D');
  }
  await app.host.invoke('set_language', { language: 'en' });
});
