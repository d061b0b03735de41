// The main window's table of actions in the real window, on the engine
// users get: each key the table lists whose action shows in the page is
// pressed as real input on the display (where GTK sees it first; Ctrl+K
// once never reached the page there), and its effect is checked.
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { MAIN_ACTIONS, type ActionId } from '../../src/features/shortcuts/actions';
import { en } from '../../src/texts/en';
import {
  byText,
  click,
  editor,
  mainShown,
  openFromTree,
  pane,
  shownNote,
  startDesktop,
  until,
  type Desktop,
} from './desktop';
import { Keys } from './webdriver';

let d: Desktop;

beforeAll(async () => {
  d = await startDesktop({
    notes: { 'Letters.md': '# Letters\n\nFirst line.\n\nSecond line.\n', 'Plans.md': 'Soon.\n' },
  });
  await mainShown(d);
});
afterAll(async () => {
  if (!d) return;
  if (process.env.VASKEL_DESKTOP_LOG) console.log(d.log());
  await d.stop();
});
afterEach(async (ctx) => {
  if (ctx.task.result?.state === 'fail')
    await d.shot(`failed-keys-${ctx.task.name.slice(0, 40).replace(/[^A-Za-z0-9]+/g, '-')}`).catch(() => {});
});

// A row's keys as X names them: the first of "= / −" or "1–4".
const KEYSYMS: Record<string, string> = {
  '⌘': 'ctrl',
  '⇧': 'shift',
  '⌥': 'alt',
  '\\': 'backslash',
  '[': 'bracketleft',
  ']': 'bracketright',
  ',': 'comma',
  '.': 'period',
  '=': 'equal',
  '−': 'minus',
  '↑': 'Up',
  '↓': 'Down',
};
const chordOf = (caps: readonly string[]) =>
  caps
    .map((c) => c.split(/ \/ |–/)[0])
    .map((c) => KEYSYMS[c] ?? c.toLowerCase())
    .join('+');

const has = (css: string) => d.has(css);
const gone = async (css: string) => !(await d.has(css));
const panes = () =>
  d.js<number>(
    `return [...document.querySelectorAll('[data-pane]')].filter((p) => p.getBoundingClientRect().width > 0).length`,
  );
const paragraphs = () =>
  d.js<string[]>(`return [...document.querySelectorAll(arguments[0])].map((p) => p.textContent)`, `${editor} > p`);
const rootHas = (cls: string) => d.js<boolean>(`return document.documentElement.classList.contains(arguments[0])`, cls);
const zoom = () =>
  d.js<string>(`return getComputedStyle(document.documentElement).getPropertyValue('--note-zoom').trim()`);
const focusMode = () =>
  d.js<string>(`return document.querySelector('[data-testid="app-shell"]').getAttribute('data-focus-mode')`);
const sidebarWidth = () =>
  d.js<number>(
    `return Math.round(document.querySelector('[data-testid="note-tree"]')?.closest('aside')?.getBoundingClientRect().width ?? 0)`,
  );
const escape = () => d.wd.chord(Keys.escape);

// Two panes, Letters.md and Plans.md, the first one current.
async function splitInTwo(): Promise<void> {
  await d.wd.chord(Keys.control, Keys.shift, '\\');
  await until('the palette beside', () => has('[data-testid="command-palette"][data-aside="true"]'));
  await d.wd.type('Plans');
  await until('Plans in the palette', () =>
    d.js<boolean>(
      `return !!document.querySelector('[data-testid="palette-row"][aria-selected="true"]')?.textContent.includes('Plans')`,
    ),
  );
  await d.wd.chord(Keys.enter);
  await until('two panes', async () => (await panes()) === 2);
}

// What the keys whose action shows in the page do, each left as found.
// Letters.md is shown with the caret in its second paragraph.
const checks: Partial<Record<ActionId, (press: () => void) => Promise<void>>> = {
  palette: async (press) => {
    press();
    await until('the palette', () => has('[data-testid="palette-input"]'));
    press();
    await until('the palette closed', () => gone('[data-testid="palette-input"]'));
  },
  dailyNote: async (press) => {
    press();
    await until("today's note", async () => (await shownNote(d))?.startsWith('vault:journal/'));
  },
  find: async (press) => {
    press();
    await until('the find bar', () => has('[data-testid="find-bar"]'));
    await escape();
    await until('the find bar closed', () => gone('[data-testid="find-bar"]'));
  },
  search: async (press) => {
    press();
    await until('the search panel', () =>
      d.js<boolean>(`return document.activeElement?.getAttribute('data-testid') === 'search-input'`),
    );
    press();
    await until('the search panel closed', () => gone('[data-testid="search-panel"]'));
  },
  back: async (press) => {
    await openFromTree(d, 'Plans.md');
    await openFromTree(d, 'Letters.md');
    press();
    await until('back to Plans', async () => (await shownNote(d)) === 'vault:Plans.md');
  },
  forward: async (press) => {
    await openFromTree(d, 'Plans.md');
    await openFromTree(d, 'Letters.md');
    await d.wd.chord(Keys.control, '[');
    await until('back to Plans', async () => (await shownNote(d)) === 'vault:Plans.md');
    press();
    await until('forward to Letters', async () => (await shownNote(d)) === 'vault:Letters.md');
  },
  split: async (press) => {
    press();
    await until('the palette beside', () => has('[data-testid="command-palette"][data-aside="true"]'));
    await escape();
    await until('the palette closed', () => gone('[data-testid="command-palette"]'));
  },
  paneJump: async (press) => {
    await splitInTwo();
    await d.wd.chord(Keys.control, '2');
    await until('the second pane', async () => (await shownNote(d)) === 'vault:Plans.md');
    press();
    await until('the first pane', async () => (await shownNote(d)) === 'vault:Letters.md');
  },
  paneNext: async (press) => {
    if ((await panes()) < 2) await splitInTwo();
    press();
    await until('the next pane', async () => (await shownNote(d)) === 'vault:Plans.md');
    await d.wd.chord(Keys.control, 'w');
    await until('one pane', async () => (await panes()) === 1);
  },
  moveUp: async (press) => {
    press();
    await until('the block moved up', async () => (await paragraphs()).join('|') === 'Second line.|First line.');
  },
  moveDown: async (press) => {
    press();
    await until('the block moved down', async () => (await paragraphs()).join('|') === 'First line.|Second line.');
  },
  sidebar: async (press) => {
    press();
    await until('the sidebar hidden', async () => (await sidebarWidth()) < 1);
    press();
    await until('the sidebar shown', async () => (await sidebarWidth()) > 100);
  },
  focus: async (press) => {
    press();
    await until('focus mode', async () => (await focusMode()) === 'on');
    press();
    await until('focus mode left', async () => (await focusMode()) === 'off');
  },
  zoom: async (press) => {
    const before = Number((await zoom()) || 1);
    press();
    await until('zoomed in', async () => Number(await zoom()) > before);
  },
  zoomReset: async (press) => {
    press();
    await until('zoom reset', async () => Number(await zoom()) === 1);
  },
  theme: async (press) => {
    const dark = await rootHas('dark');
    press();
    await until('the other theme', async () => (await rootHas('dark')) !== dark);
    press();
    await until('the theme back', async () => (await rootHas('dark')) === dark);
  },
  closeTab: async (press) => {
    press();
    await until('the tab closed', () => gone('[data-tab="vault:Letters.md"]'));
  },
};

const sample = MAIN_ACTIONS.filter((a) => checks[a.id]).map((a) => [en[a.label], chordOf(a.keys), a.id] as const);

it.each(sample)('"%s" %s', async (_label, chord, id) => {
  if ((await shownNote(d)) !== 'vault:Letters.md') await openFromTree(d, 'Letters.md');
  await click(d, await byText(d, `${editor} > p`, 'Second line.'));
  await until('the caret in the note', () =>
    d.js<boolean>(`return !!document.activeElement?.closest(arguments[0])`, `${pane} .ProseMirror`),
  );
  await checks[id]!(() => expect(d.xwin('press', 'Vaskel', chord), chord).toBe(0));
});
