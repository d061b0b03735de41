// @vitest-environment happy-dom
// Image captions and the width a resize ends at.
import { expect, test } from 'vitest';
import { clampWidth } from './imageExtras';
import { noteText } from '../markdown/noteText';
import { testEditor } from '../testing';

test.each([
  [50, 600, 80],
  [300.4, 600, 300],
  [900, 600, 600],
  // An editor narrower than the least width still allows 80.
  [200, 40, 80],
])('a drag to %d px in an editor %d px wide ends at %d', (width, editor, out) => {
  expect(clampWidth(width, editor)).toBe(out);
});

test('the title shows as a caption, set as text, and follows edits', () => {
  const editor = testEditor('![cat](a.png "<b>Tabby</b>")\n\n![](b.png)\n');
  const captions = () => [...editor.view.dom.querySelectorAll('.image-caption')].map((c) => c.innerHTML);
  expect(captions()).toEqual(['&lt;b&gt;Tabby&lt;/b&gt;']);
  editor.view.dispatch(
    editor.state.tr.setNodeMarkup(editor.state.doc.child(0).nodeSize, null, {
      ...editor.state.doc.child(1).attrs,
      title: 'Second',
    }),
  );
  expect(captions()).toEqual(['&lt;b&gt;Tabby&lt;/b&gt;', 'Second']);
  expect(noteText(editor)).toBe('![cat](a.png "<b>Tabby</b>")\n\n![](b.png "Second")\n');
});

test('a double click shows the image full size; Escape closes it and goes no further', async () => {
  const editor = testEditor('![A cat](a.png)\n');
  document.body.append(editor.view.dom);
  const img = editor.view.dom.querySelector('img')!;
  img.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
  const box = document.querySelector('.image-lightbox')!;
  expect([box.getAttribute('role'), box.getAttribute('aria-label')]).toEqual(['dialog', 'A cat']);
  let reached = false;
  const later = () => (reached = true);
  window.addEventListener('keydown', later);
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  window.removeEventListener('keydown', later);
  expect(reached).toBe(false);
  await new Promise((r) => setTimeout(r, 200));
  expect(document.querySelector('.image-lightbox')).toBe(null);
  editor.view.dom.remove();
});

test('an image with a script address is drawn without a source and its Markdown stays as written', () => {
  const text = '![x](javascript:alert(1))\n\n![y](a.png)\n';
  const editor = testEditor(text);
  const imgs = [...editor.view.dom.querySelectorAll('img')];
  expect(imgs.map((i) => i.getAttribute('src'))).toEqual([null, 'a.png']);
  expect(editor.getHTML()).not.toContain('javascript:');
  expect(noteText(editor)).toBe(text);
});
