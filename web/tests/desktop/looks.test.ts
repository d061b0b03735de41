// The views in Chinese, dark and then light, on the engine users get: the
// first start writes the Chinese getting-started notes, and every one of
// them opens from the tree and is drawn.
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { editor, mainShown, openFromTree, startDesktop, until, type Desktop } from './desktop';
import { Keys } from './webdriver';

let d: Desktop;

beforeAll(async () => {
  d = await startDesktop({ config: { language: 'zh-CN', theme: 'dark' } });
  await mainShown(d);
});
afterAll(async () => d?.stop());
afterEach(async (ctx) => {
  if (ctx.task.result?.state === 'fail') await d.shot(`failed-zh-${ctx.task.id}`).catch(() => {});
});

const dark = () => d.js<boolean>(`return document.documentElement.classList.contains('dark')`);

const guide = [
  '欢迎使用 Vaskel.md',
  '练习场.md',
  '上手指南/写作与格式.md',
  '上手指南/链接、反链与图谱.md',
  '上手指南/查找与浏览.md',
  '上手指南/项目与任务.md',
  '上手指南/与 AI agent 协作.md',
  '上手指南/个性化.md',
  '上手指南/示例项目/任务.md',
];

it('starts in Chinese and dark, with the Chinese getting-started notes', async () => {
  expect(await dark()).toBe(true);
  expect(await d.js<string>('return document.documentElement.lang')).toBe('zh-CN');
  await until('the start panel in Chinese', () =>
    d.js<boolean>(
      `return /[\\u4e00-\\u9fff]/.test(document.querySelector('[data-testid="start-panel"]')?.textContent ?? '')`,
    ),
  );
  await d.shot('start-zh-dark');
});

it('opens every Chinese getting-started note from the tree', async () => {
  for (const rel of guide) {
    await openFromTree(d, rel);
    if (rel === '上手指南/写作与格式.md') {
      for (const css of [
        `${editor} .code-block-wrap[data-language] code span[class]`,
        `${editor} [data-type="inline-math"] .katex`,
        `${editor} [data-type="block-math"] .katex`,
        `${editor} table td`,
        `${editor} [data-callout]`,
        `${editor} sup`,
      ])
        await until(css, () => d.has(css), 15_000);
      await d.shot('writing-zh-dark');
    }
  }
});

it('shows the palette, the search panel and the settings window in Chinese, dark and light', async () => {
  for (const theme of ['dark', 'light']) {
    if ((await dark()) !== (theme === 'dark')) {
      await d.wd.chord(Keys.control, Keys.shift, 'd');
      await until(`the ${theme} theme`, async () => (await dark()) === (theme === 'dark'));
    }
    await openFromTree(d, '上手指南/写作与格式.md');
    await d.shot(`writing-zh-${theme}`);
    await d.wd.chord(Keys.control, 'k');
    await until('the palette', () => d.has('[data-testid="palette-input"]'), 5_000);
    await d.shot(`palette-zh-${theme}`);
    await d.wd.chord(Keys.escape);
    await until('the palette closed', async () => !(await d.has('[data-testid="palette-input"]')), 5_000);
    await d.wd.chord(Keys.control, Keys.shift, 'k');
    await until(
      'the search input',
      () => d.js<boolean>(`return document.activeElement?.getAttribute('data-testid') === 'search-input'`),
      5_000,
    );
    await d.wd.type('脚注');
    await until('a hit', () =>
      d.js<boolean>(
        `return !!document.querySelector('[data-testid="search-panel"]')?.textContent.includes('写作与格式')`,
      ),
    );
    await d.shot(`search-zh-${theme}`);
    await d.wd.chord(Keys.control, Keys.shift, 'k');
    await until('the search panel closed', async () => !(await d.has('[data-testid="search-panel"]')), 5_000);

    const main = await d.wd.windowHandle();
    await d.wd.chord(Keys.control, ',');
    const settings = await until(
      'the settings window',
      async () => (await d.wd.windowHandles()).find((h) => h !== main),
      30_000,
    );
    await d.wd.switchTo(settings);
    await until('the settings page', () => d.has('[data-testid="settings-search"]'), 60_000);
    await until('the settings window in its theme', async () => (await dark()) === (theme === 'dark'));
    await d.shot(`settings-zh-${theme}`);
    expect(d.xwin('close', 'Settings') === 0 || d.xwin('close', '设置') === 0).toBe(true);
    await until('the settings window gone', async () => (await d.wd.windowHandles()).length === 1, 20_000);
    await d.wd.switchTo(main);
  }
});
