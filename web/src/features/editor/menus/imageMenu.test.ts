// @vitest-environment happy-dom
// The image menu: what an image refers to, and where each action goes (a
// local file only to the back end's image opener).
import { expect, test } from 'vitest';
import { imageMenuActions, imageReference, type ImageMenuDeps } from './imageMenu';
import { ImagePaste } from '../extensions/imagePaste';
import { noteText } from '../markdown/noteText';
import { testEditor } from '../testing';

test.each([
  ['https://x.org/a.png', '/v', { kind: 'remote', source: 'https://x.org/a.png' }],
  ['HTTP://x.org/a.png', '/v', { kind: 'remote', source: 'HTTP://x.org/a.png' }],
  ['data:image/png;base64,AA==', '/v', { kind: 'data', source: 'data:image/png;base64,AA==' }],
  ['/abs/a.png', '/v', { kind: 'local', source: '/abs/a.png', path: '/abs/a.png' }],
  ['file:///abs/a.png', '', { kind: 'local', source: 'file:///abs/a.png', path: 'file:///abs/a.png' }],
  [
    '.vaskel/assets/a%20b.png',
    '/v/',
    { kind: 'local', source: '.vaskel/assets/a%20b.png', path: '/v/.vaskel/assets/a b.png' },
  ],
  ['.tolvo/assets/a.png', '/v', { kind: 'local', source: '.tolvo/assets/a.png', path: '/v/.vaskel/assets/a.png' }],
  ['assets/a.png', '', null],
  ['#x', '/v', null],
  ['', '/v', null],
  ['mailto:a@b', '/v', null],
])('%s from %s refers to %j', (source, base, ref) => {
  expect(imageReference(source, base)).toEqual(ref);
});

function deps(calls: string[], over: Partial<ImageMenuDeps> = {}): ImageMenuDeps {
  return {
    uploads: true,
    upload: async () => 'https://img.example/up.png',
    uploaded: () => calls.push('uploaded'),
    read: async (s) => (calls.push(`read ${s}`), { data: 'data:image/png;base64,iVBORw==', extension: 'png' }),
    openUrl: async (u) => calls.push(`openUrl ${u}`),
    openLocalImage: async (p) => calls.push(`openLocalImage ${p}`),
    saveAs: async (s) => (calls.push(`saveAs ${s}`), '/picked/a.png'),
    copyPng: async () => void calls.push('copyPng'),
    uploadOff: () => calls.push('uploadOff'),
    uploadFailed: (m) => calls.push(`uploadFailed ${m}`),
    saved: () => calls.push('saved'),
    copied: () => calls.push('copied'),
    failed: (e) => calls.push(`failed ${String((e as Error).message)}`),
    ...over,
  };
}

const run = async (actions: ReturnType<typeof imageMenuActions>, id: string) => actions.find((a) => a.id === id)!.run();

test('a local image opens through the image opener with its full path; a remote one through the system', async () => {
  const editor = testEditor('![](.vaskel/assets/a.png)\n', { extra: [ImagePaste] });
  const calls: string[] = [];
  const local = imageMenuActions(
    editor.view,
    '.vaskel/assets/a.png',
    imageReference('.vaskel/assets/a.png', '/v')!,
    deps(calls),
  );
  expect(local.map((a) => a.id)).toEqual(['upload', 'open', 'copy', 'saveAs']);
  await run(local, 'open');
  await run(local, 'saveAs');
  await run(local, 'copy');
  const remote = imageMenuActions(
    editor.view,
    'https://x.org/a.png',
    imageReference('https://x.org/a.png', '/v')!,
    deps(calls),
  );
  await run(remote, 'open');
  expect(calls).toEqual([
    'openLocalImage /v/.vaskel/assets/a.png',
    'saveAs /v/.vaskel/assets/a.png',
    'saved',
    'read /v/.vaskel/assets/a.png',
    'copyPng',
    'copied',
    'openUrl https://x.org/a.png',
  ]);
  // A data image has nothing to open.
  const data = imageMenuActions(
    editor.view,
    'data:image/png;base64,AA==',
    imageReference('data:image/png;base64,AA==', '/v')!,
    deps(calls),
  );
  expect(data.map((a) => a.id)).toEqual(['upload', 'copy', 'saveAs']);
});

test('upload from the menu: off says where to set it up; on replaces the link; a failed read says so', async () => {
  const editor = testEditor('![](.vaskel/assets/a.png)\n', { extra: [ImagePaste] });
  const ref = imageReference('.vaskel/assets/a.png', '/v')!;
  const calls: string[] = [];
  await run(imageMenuActions(editor.view, '.vaskel/assets/a.png', ref, deps(calls, { uploads: false })), 'upload');
  expect(calls).toEqual(['uploadOff']);
  calls.length = 0;
  await run(
    imageMenuActions(
      editor.view,
      '.vaskel/assets/a.png',
      ref,
      deps(calls, { read: () => Promise.reject({ message: 'not found: /v/x' }) }),
    ),
    'upload',
  );
  expect(calls).toEqual(['uploadFailed not found: /v/x']);
  expect(noteText(editor)).toBe('![](.vaskel/assets/a.png)\n');
  calls.length = 0;
  await run(imageMenuActions(editor.view, '.vaskel/assets/a.png', ref, deps(calls)), 'upload');
  expect(noteText(editor)).toBe('![](https://img.example/up.png)\n');
  expect(calls).toEqual(['read /v/.vaskel/assets/a.png', 'uploaded']);
});

test('an opener failure is shown, not thrown', async () => {
  const editor = testEditor('x\n');
  const calls: string[] = [];
  const ref = imageReference('/a.png', '')!;
  await run(
    imageMenuActions(
      editor.view,
      '/a.png',
      ref,
      deps(calls, { openLocalImage: () => Promise.reject(new Error('invalid input: not an image: /a.png')) }),
    ),
    'open',
  );
  expect(calls).toEqual(['failed invalid input: not an image: /a.png']);
});

test('"View larger" comes first and opens the full-size view with the source the image draws now', async () => {
  const editor = testEditor('![A cat](https://x.org/cat.png)\n', { extra: [ImagePaste] });
  const img = document.createElement('img');
  img.src = 'https://x.org/cat.png?drawn';
  img.alt = 'A cat';
  const actions = imageMenuActions(
    editor.view,
    'https://x.org/cat.png',
    imageReference('https://x.org/cat.png', '/v')!,
    deps([]),
    img,
  );
  expect(actions.map((a) => a.id)).toEqual(['view', 'upload', 'open', 'copy', 'saveAs']);
  await run(actions, 'view');
  const box = document.querySelector('.image-lightbox');
  expect(box?.getAttribute('role')).toBe('dialog');
  expect(box?.querySelector('img')?.getAttribute('src')).toBe('https://x.org/cat.png?drawn');
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  expect(box?.getAttribute('data-open')).toBe('false');
});
