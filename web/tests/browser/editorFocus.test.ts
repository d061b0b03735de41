// What the rich editor shows and where it scrolls, against the real back
// end: folding a heading and a code block leaves the file as it was,
// paragraph focus fades all but the block being written, typewriter
// scrolling centres the line typed (not the line clicked), the drawn caret
// and selection come and go with their setting, and reduced motion turns
// the animations off.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { caretAtEnd, currentPane, mainWindow, openRichNote, richEditor, shot } from './support';

const FOLD = [
  '# Plan',
  '',
  'Intro line.',
  '',
  '## Setup',
  '',
  'Install things.',
  '',
  '### Details',
  '',
  'Fine print.',
  '',
  '## Usage',
  '',
  'Run it.',
  '',
  '```python',
  'def main():',
  '    if ready:',
  '        go()',
  '    stop()',
  'print("done")',
  '```',
  '',
].join('\n');
const FOCUS =
  'A first paragraph, faded while the list is written.\n\n- one item\n- the item being written\n  - a nested item\n- a last item\n\nA closing paragraph.\n';
const LONG = Array.from({ length: 80 }, (_, i) => `Line ${i + 1} of a long note.`).join('\n\n') + '\n';
// Each with a paragraph before the one turned heading: a caret sent to the
// very start of a note just focused is taken for the browser's own and put back.
const GROW = 'Before.\n\nGrows into a heading.\n';
const STILL = 'Before.\n\nStays its size.\n';
const CARET = 'The caret glides along this line.\n\nA second line to select.\n\nA third line, to stretch to.\n';

let page: Page;
let saves = 0;

const app = mainWindow({
  vault: { 'Fold.md': FOLD, 'Focus.md': FOCUS, 'Long.md': LONG, 'Caret.md': CARET, 'Grow.md': GROW, 'Still.md': STILL },
  width: 1280,
  height: 800,
  beforeOpen: (shown) => {
    page = shown;
    page.on('request', (r) => {
      if (new URL(r.url()).pathname === '/invoke/save_note') saves++;
    });
  },
});

const disk = (rel: string) => readFileSync(join(app.host.vault!, 'notes', rel), 'utf8');
const visible = (text: string) => richEditor(page).getByText(text, { exact: true }).isVisible();
const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
async function theme(which: 'light' | 'dark') {
  if ((await dark()) !== (which === 'dark')) await page.keyboard.press('Control+Shift+D');
  await expect.poll(dark).toBe(which === 'dark');
  // The old look cross-fades into the new one: the picture waits for the end.
  await expect
    .poll(() =>
      page.evaluate(
        () =>
          document
            .getAnimations()
            .filter((a) => (a.effect as KeyframeEffect | null)?.pseudoElement?.startsWith('::view-transition')).length,
      ),
    )
    .toBe(0);
}
// Past the save delay, so that a save the folds caused would have been made.
const pastSaveDelay = () => page.waitForTimeout(800);
// The settings window's broadcast, as when the user flips "Animated cursor" there.
const cursorAnimation = (on: boolean) =>
  app.host.invoke('shell:event.emit', {
    event: 'vaskel:settings-changed',
    payload: { cursorAnimation: on, source: 'settings-window' },
  });

describe('folding', () => {
  it('folds a heading down to the next one of its level, and the file stays as it was', async () => {
    await openRichNote(page, 'Fold.md');
    const setup = richEditor(page).locator('h2', { hasText: 'Setup' });
    await setup.hover();
    await expect
      .poll(() => setup.locator('.heading-fold').evaluate((el) => getComputedStyle(el).opacity))
      .not.toBe('0');
    saves = 0;
    await setup.locator('.heading-fold').click();
    await expect.poll(() => visible('Install things.')).toBe(false);
    expect(await visible('Fine print.')).toBe(false);
    expect(await visible('Run it.')).toBe(true);
    expect(await setup.locator('.heading-fold').getAttribute('aria-expanded')).toBe('false');
    for (const which of ['light', 'dark'] as const) {
      await theme(which);
      await shot(page, `fold-heading-${which}`);
    }
    await theme('light');
    await setup.locator('.heading-fold').click();
    await expect.poll(() => visible('Fine print.')).toBe(true);
    await pastSaveDelay();
    expect(saves).toBe(0);
    expect(disk('Fold.md')).toBe(FOLD);
  });

  it('folds an indented region and collapses a whole code block, and the file stays as it was', async () => {
    await openRichNote(page, 'Fold.md');
    const block = richEditor(page).locator('.code-block-wrap');
    saves = 0;
    await block.locator('.code-fold').first().click();
    await expect.poll(() => block.locator('.code-fold-ellipsis').textContent()).toBe('⋯ 3');
    expect(await block.locator('pre').innerText()).not.toContain('go()');
    expect(await block.locator('pre').innerText()).toContain('print("done")');
    for (const which of ['light', 'dark'] as const) {
      await theme(which);
      await shot(page, `fold-code-${which}`);
    }
    await theme('light');
    await block.locator('.code-fold-ellipsis').click();
    await expect.poll(() => block.locator('pre').innerText()).toContain('go()');
    // The toolbar's collapse leaves the first line and a count of the line breaks.
    await block.locator('.code-block-toggle').click();
    await expect.poll(() => block.locator('.code-fold-ellipsis').textContent()).toBe('… 4');
    expect(await block.locator('pre').innerText()).not.toContain('print');
    await shot(page, 'fold-code-collapsed-light');
    await block.locator('.code-block-toggle').click();
    await expect.poll(() => block.locator('.code-collapsed').count()).toBe(0);
    await pastSaveDelay();
    expect(saves).toBe(0);
    expect(disk('Fold.md')).toBe(FOLD);
  });
});

it('grows a paragraph into the heading typed at its start', async () => {
  await openRichNote(page, 'Grow.md');
  const paragraph = richEditor(page).getByText('Grows into a heading.', { exact: true });
  const size = await paragraph.evaluate((el) => getComputedStyle(el).fontSize);
  await paragraph.click();
  await page.keyboard.press('Home');
  // The animations started, recorded as they start (they end after 200 ms).
  await page.evaluate(() => {
    const w = window as unknown as { grew: string[] };
    w.grew = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (frames, options) {
      if (this.tagName === 'H2' && Array.isArray(frames)) w.grew.push(String(frames[0].fontSize));
      return animate.call(this, frames, options);
    };
  });
  await page.keyboard.type('## ');
  await richEditor(page).locator('h2', { hasText: 'Grows into a heading.' }).waitFor();
  // From the paragraph's size, once.
  expect(await page.evaluate(() => (window as unknown as { grew: string[] }).grew)).toEqual([size]);
  await expect.poll(() => disk('Grow.md')).toBe('Before.\n\n## Grows into a heading.\n');
});

describe('in Chinese, after a reload', () => {
  it('opens every fold again, and folds as before', async () => {
    await app.host.invoke('set_language', { language: 'zh-CN' });
    try {
      await page.reload();
      await page.getByTestId('app-shell').waitFor();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
      await openRichNote(page, 'Fold.md');
      const block = richEditor(page).locator('.code-block-wrap');
      await expect.poll(() => visible('Install things.')).toBe(true);
      expect(await richEditor(page).locator('.heading-folded, .code-hidden').count()).toBe(0);
      await richEditor(page).locator('h2', { hasText: 'Setup' }).locator('.heading-fold').click();
      await block.locator('.code-fold').first().click();
      await expect.poll(() => block.locator('.code-fold-ellipsis').textContent()).toBe('⋯ 3');
      for (const which of ['light', 'dark'] as const) {
        await theme(which);
        await shot(page, `fold-zh-${which}`);
      }
      // Paragraph focus, as the Chinese interface shows it.
      await openRichNote(page, 'Focus.md');
      await page.keyboard.press('Control+Shift+P');
      await expect.poll(() => currentPane(page).getAttribute('data-paragraph-focus')).toBe('');
      await richEditor(page).getByText('the item being written', { exact: true }).click();
      for (const which of ['light', 'dark'] as const) {
        await theme(which);
        await shot(page, `paragraph-focus-zh-${which}`);
      }
      await page.keyboard.press('Control+Shift+P');
      await expect.poll(() => currentPane(page).getAttribute('data-paragraph-focus')).toBe(null);
      await theme('light');
    } finally {
      await app.host.invoke('set_language', { language: 'en' });
      await page.reload();
      await page.getByTestId('app-shell').waitFor();
    }
    expect(disk('Fold.md')).toBe(FOLD);
  });
});

describe('paragraph focus', () => {
  const opacityOf = (text: string) =>
    richEditor(page)
      .getByText(text, { exact: true })
      .first()
      .evaluate((el) => {
        // The product of the opacities on the way up: what the eye sees.
        let o = 1;
        for (let e: Element | null = el; e && !e.classList.contains('ProseMirror'); e = e.parentElement)
          o *= Number(getComputedStyle(e).opacity);
        return Math.round(o * 100) / 100;
      });

  it('fades every block but the current one, and every item but the current one in a list', async () => {
    await openRichNote(page, 'Focus.md');
    await page.keyboard.press('Control+Shift+P');
    await expect.poll(() => currentPane(page).getAttribute('data-paragraph-focus')).toBe('');
    await caretAtEnd(page, 'A closing paragraph.');
    await expect.poll(() => opacityOf('A closing paragraph.')).toBe(1);
    await expect.poll(() => opacityOf('A first paragraph, faded while the list is written.')).toBe(0.35);
    await richEditor(page).getByText('the item being written', { exact: true }).click();
    await expect.poll(() => opacityOf('the item being written')).toBe(1);
    await expect.poll(() => opacityOf('one item')).toBe(0.35);
    // Inside the current item: still clear.
    expect(await opacityOf('a nested item')).toBe(1);
    expect(await opacityOf('A closing paragraph.')).toBe(0.35);
    for (const which of ['light', 'dark'] as const) {
      await theme(which);
      await shot(page, `paragraph-focus-${which}`);
    }
    await theme('light');
    await page.keyboard.press('Control+Shift+P');
    await expect.poll(() => currentPane(page).getAttribute('data-paragraph-focus')).toBe(null);
    await expect.poll(() => opacityOf('one item')).toBe(1);
    expect(disk('Focus.md')).toBe(FOCUS);
  });
});

describe('typewriter scrolling', () => {
  const scroller = () => currentPane(page);
  // How far the caret's line is from the middle of the pane.
  const offCentre = () =>
    page.evaluate(() => {
      const pane = document.querySelector('[data-pane][data-current="true"] [data-testid="note-pane"]')!;
      const box = pane.getBoundingClientRect();
      const caret = window.getSelection()!.getRangeAt(0).getBoundingClientRect();
      return Math.abs((caret.top + caret.bottom) / 2 - (box.top + box.height / 2));
    });
  const scrollTop = () => scroller().evaluate((el) => el.scrollTop);

  it('in focus mode, a click far down does not scroll; typing there brings the line to the middle', async () => {
    await openRichNote(page, 'Long.md');
    await page.keyboard.press('Control+Shift+F');
    await expect.poll(() => scroller().getAttribute('data-typewriter')).toBe('');
    try {
      await typewriterChecks();
    } finally {
      await page.keyboard.press('Control+Shift+F');
    }
    await expect.poll(() => scroller().getAttribute('data-typewriter')).toBe(null);
    await expect.poll(() => disk('Long.md')).toBe(LONG);
  });

  it('typing with the caret in view scrolls nothing; with its line scrolled away, typing brings it back', async () => {
    await openRichNote(page, 'Long.md');
    await richEditor(page).getByText('Line 3 of a long note.', { exact: true }).click();
    await page.keyboard.press('End');
    await page.waitForTimeout(300);
    const before = await scrollTop();
    await page.keyboard.type('!');
    await page.waitForTimeout(100);
    expect(await scrollTop()).toBe(before);
    const inView = () =>
      page.evaluate(() => {
        const pane = document
          .querySelector('[data-pane][data-current="true"] [data-testid="note-pane"]')!
          .getBoundingClientRect();
        const caret = window.getSelection()!.getRangeAt(0).getBoundingClientRect();
        return caret.top >= pane.top && caret.bottom <= pane.bottom;
      });
    await scroller().evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(inView).toBe(false);
    await page.keyboard.type('?');
    await expect.poll(inView).toBe(true);
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await expect.poll(() => disk('Long.md')).toBe(LONG);
  });

  async function typewriterChecks() {
    await richEditor(page).getByText('Line 1 of a long note.', { exact: true }).click();
    await page.waitForTimeout(400);
    const before = await scrollTop();
    // The last line wholly in view, clicked where it is (a locator's click would scroll it into view first).
    const far = await page.evaluate(() => {
      const pane = document
        .querySelector('[data-pane][data-current="true"] [data-testid="note-pane"]')!
        .getBoundingClientRect();
      const lines = [...document.querySelectorAll('[data-pane][data-current="true"] .ProseMirror > p')].map((p) =>
        p.getBoundingClientRect(),
      );
      const last = lines.filter((r) => r.bottom < pane.bottom - 10).at(-1)!;
      return { x: last.left + 20, y: (last.top + last.bottom) / 2 };
    });
    await page.mouse.click(far.x, far.y);
    await page.waitForTimeout(400);
    expect(await scrollTop()).toBe(before);
    expect(await offCentre()).toBeGreaterThan(60);
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await expect.poll(offCentre).toBeLessThan(20);
    expect(await scrollTop()).toBeGreaterThan(before);
    await page.keyboard.press('Backspace');
  }
});

describe('the drawn caret and selection', () => {
  const caret = () => currentPane(page).locator('.cursor-motion');
  const strips = () => currentPane(page).locator('.selection-motion.is-shown .selection-strip:not(.is-leaving)');
  const editorHas = (cls: string) => richEditor(page).evaluate((el, c) => el.classList.contains(c), cls);
  // The drawn caret's box against the real caret's, in the page.
  const caretGap = () =>
    page.evaluate(() => {
      const drawn = document
        .querySelector('[data-pane][data-current="true"] .cursor-motion path')!
        .getBoundingClientRect();
      const real = window.getSelection()!.getRangeAt(0).getBoundingClientRect();
      return Math.max(Math.abs(drawn.left + drawn.width / 2 - real.left), Math.abs(drawn.top - real.top));
    });

  // Records whether the drawn caret is ever seen moving from now on, once it is at rest.
  const watchMoving = async () => {
    await expect.poll(() => caret().getAttribute('class')).toBe('cursor-motion');
    await page.evaluate(() => {
      const svg = document.querySelector('[data-pane][data-current="true"] .cursor-motion')!;
      const w = window as unknown as { caretMoved: boolean };
      w.caretMoved = false;
      new MutationObserver(() => (w.caretMoved ||= svg.classList.contains('is-moving'))).observe(svg, {
        attributes: true,
        attributeFilter: ['class'],
      });
    });
  };
  const movedSeen = () => page.evaluate(() => (window as unknown as { caretMoved: boolean }).caretMoved);

  it('draws the caret and the selection while the setting is on, and leaves them to the browser when it is off', async () => {
    await openRichNote(page, 'Caret.md');
    await caretAtEnd(page, 'The caret glides along this line.');
    await expect.poll(() => caret().isVisible()).toBe(true);
    expect(await editorHas('caret-hidden')).toBe(true);
    await expect.poll(caretGap).toBeLessThan(2);
    // A step down glides there and settles on the new place.
    await watchMoving();
    await page.keyboard.press('ArrowDown');
    await expect.poll(caretGap).toBeLessThan(2);
    expect(await movedSeen()).toBe(true);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+End');
    await expect.poll(() => strips().count()).toBe(1);
    expect(await editorHas('selection-drawn')).toBe(true);
    expect(await caret().isVisible()).toBe(false);
    // The browser's caret stays hidden meanwhile: showing it again would restyle the whole note.
    expect(await editorHas('caret-hidden')).toBe(true);
    // Growing to three lines keeps the first strip and adds two.
    await strips()
      .first()
      .evaluate((el) => el.setAttribute('data-first', ''));
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+ArrowDown');
    await expect.poll(() => strips().count()).toBe(3);
    expect(await strips().first().getAttribute('data-first')).toBe('');
    await shot(page, 'drawn-selection-light');
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => editorHas('selection-drawn')).toBe(false);

    await cursorAnimation(false);
    await expect.poll(() => caret().count()).toBe(0);
    expect(await editorHas('caret-hidden')).toBe(false);
    await page.keyboard.press('Shift+End');
    await page.waitForTimeout(200);
    expect(await currentPane(page).locator('.selection-strip').count()).toBe(0);
    expect(await editorHas('selection-drawn')).toBe(false);

    await cursorAnimation(true);
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => caret().isVisible()).toBe(true);
    expect(disk('Caret.md')).toBe(CARET);
  });

  it('with reduced motion the caret neither blinks nor glides and the selection is the browser’s', async () => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    try {
      await openRichNote(page, 'Caret.md');
      await caretAtEnd(page, 'The caret glides along this line.');
      await expect.poll(() => caret().isVisible()).toBe(true);
      expect(await caret().evaluate((el) => getComputedStyle(el).animationName)).toBe('none');
      await watchMoving();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await expect.poll(caretGap).toBeLessThan(2);
      // Placed at once, never gliding.
      expect(await movedSeen()).toBe(false);
      await page.keyboard.press('Home');
      await page.keyboard.press('Shift+End');
      await page.waitForTimeout(200);
      expect(await strips().count()).toBe(0);
      expect(await editorHas('selection-drawn')).toBe(false);
      expect(await page.evaluate(() => window.getSelection()!.toString())).toBe('A third line, to stretch to.');

      // A paragraph turned heading takes its size at once.
      await openRichNote(page, 'Still.md');
      await caretAtEnd(page, 'Stays its size.');
      await page.keyboard.press('Home');
      await page.evaluate(() => {
        const w = window as unknown as { grew: number };
        w.grew = 0;
        const animate = Element.prototype.animate;
        Element.prototype.animate = function (frames, options) {
          if (this.tagName === 'H2') w.grew++;
          return animate.call(this, frames, options);
        };
      });
      await page.keyboard.type('## ');
      await richEditor(page).locator('h2', { hasText: 'Stays its size.' }).waitFor();
      await page.waitForTimeout(100);
      expect(await page.evaluate(() => (window as unknown as { grew: number }).grew)).toBe(0);
      await expect.poll(() => disk('Still.md')).toBe('Before.\n\n## Stays its size.\n');
    } finally {
      await page.emulateMedia({ reducedMotion: 'no-preference' });
    }
    // Motion allowed again: the caret blinks.
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => caret().evaluate((el) => getComputedStyle(el).animationName)).toBe('caret-blink');
  });
});
