// @vitest-environment happy-dom
// Pasted and dropped images: stored through the back end, linked relative
// to the base folder, uploaded when the user has a command, and kept local
// when the upload fails.
import { describe, expect, test } from 'vitest';
import { noteText } from '../markdown/noteText';
import { ImagePaste, imageExtension, imageFileOf, insertImageFile, linkPath, type ImageFileDeps } from './imagePaste';
import { posAfter, testEditor } from '../testing';

const png = () => new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'shot.png', { type: 'image/png' });

function deps(over: Partial<ImageFileDeps> = {}) {
  const calls: string[] = [];
  const d: ImageFileDeps = {
    baseFolder: '/home/me/My Vault',
    uploads: false,
    read: async () => 'data:image/png;base64,iVBORw==',
    save: async (data, ext) => {
      calls.push(`save ${ext} ${data}`);
      return '/home/me/My Vault/.vaskel/assets/1234.png';
    },
    upload: async () => 'https://img.example/1234.png',
    saveFailed: (m) => calls.push(`saveFailed ${m}`),
    uploaded: () => calls.push('uploaded'),
    uploadFailed: (m) => calls.push(`uploadFailed ${m}`),
    ...over,
  };
  return { d, calls };
}

const editorWith = (text: string) => testEditor(text, { extra: [ImagePaste] });

test.each([
  ['image/png', 'png'],
  ['image/jpeg', 'jpeg'],
  ['image/svg+xml', 'svg'],
  ['image/', 'png'],
])('extension of %s is %s', (mime, ext) => {
  expect(imageExtension(mime)).toBe(ext);
});

test.each([
  ['/v/.vaskel/assets/a.png', '/v', '.vaskel/assets/a.png'],
  ['/v/.vaskel/assets/a.png', '/v/', '.vaskel/assets/a.png'],
  ['C:\\notes\\assets\\a.png', 'C:\\notes', 'assets/a.png'],
  // A folder whose name only starts like the base is not under it.
  ['/v2/assets/a.png', '/v', '/v2/assets/a.png'],
  ['/elsewhere/a.png', '', '/elsewhere/a.png'],
])('the stored %s is written as %s from %s', (stored, base, written) => {
  expect(linkPath(stored, base)).toBe(written);
});

test('the image file is the first image among the files, else among the items', () => {
  const text = new File(['x'], 'a.txt', { type: 'text/plain' });
  const fromFiles = { files: [text, png()], items: [] } as unknown as DataTransfer;
  expect(imageFileOf(fromFiles)?.name).toBe('shot.png');
  const item = { kind: 'file', type: 'image/gif', getAsFile: () => new File(['g'], 'b.gif', { type: 'image/gif' }) };
  const fromItems = {
    files: [text],
    items: [{ kind: 'string', type: 'text/plain', getAsFile: () => null }, item],
  } as unknown as DataTransfer;
  expect(imageFileOf(fromItems)?.name).toBe('b.gif');
  expect(imageFileOf({ files: [text], items: [] } as unknown as DataTransfer)).toBeNull();
});

describe('inserting a stored image', () => {
  const NOTE = 'First paragraph.\n\nSecond  paragraph with  spaces.\n';

  test('a vault note links the image store relatively and leaves the other lines as they were', async () => {
    const editor = editorWith(NOTE);
    const { d, calls } = deps();
    const at = posAfter(editor, 'First paragraph.');
    await insertImageFile(editor.view, png(), at, at, d);
    expect(calls).toEqual(['save png data:image/png;base64,iVBORw==']);
    const text = noteText(editor);
    expect(text).toContain('![](.vaskel/assets/1234.png)');
    expect(text.startsWith('First paragraph.\n')).toBe(true);
    expect(text.endsWith('Second  paragraph with  spaces.\n')).toBe(true);
  });

  test('an external note links the assets folder beside it', async () => {
    const editor = editorWith('x\n');
    const { d } = deps({ baseFolder: '/docs', save: async () => '/docs/assets/9.png' });
    await insertImageFile(editor.view, png(), 1, 1, d);
    expect(noteText(editor)).toContain('![](assets/9.png)');
  });

  test('an upload replaces the link by the address; a failed one keeps the local image', async () => {
    const ok = editorWith('x\n');
    const good = deps({ uploads: true });
    await insertImageFile(ok.view, png(), 1, 1, good.d);
    expect(noteText(ok)).toContain('![](https://img.example/1234.png)');
    expect(good.calls.at(-1)).toBe('uploaded');

    const bad = editorWith('x\n');
    const failing = deps({
      uploads: true,
      upload: () => Promise.reject({ kind: 'network', message: 'network error: upload command failed (exit 2): nope' }),
    });
    await insertImageFile(bad.view, png(), 1, 1, failing.d);
    expect(noteText(bad)).toContain('![](.vaskel/assets/1234.png)');
    expect(failing.calls.at(-1)).toBe('uploadFailed network error: upload command failed (exit 2): nope');
    let uploading = false;
    bad.state.doc.descendants((n) => {
      if (n.type.name === 'image' && n.attrs.uploading) uploading = true;
    });
    expect(uploading).toBe(false);
  });

  test('a refused image inserts nothing and says why', async () => {
    const editor = editorWith('x\n');
    const { d, calls } = deps({
      save: () => Promise.reject({ kind: 'invalid_input', message: 'invalid input: unsupported image type: bmp' }),
    });
    await insertImageFile(editor.view, png(), 1, 1, d);
    expect(noteText(editor)).toBe('x\n');
    expect(calls).toEqual(['saveFailed invalid input: unsupported image type: bmp']);
  });

  test('an editor gone before the answer is left alone', async () => {
    const editor = editorWith('x\n');
    let answer!: (p: string) => void;
    const { d, calls } = deps({ save: () => new Promise((r) => (answer = r)) });
    const done = insertImageFile(editor.view, png(), 1, 1, d);
    await Promise.resolve();
    editor.destroy();
    answer('/home/me/My Vault/.vaskel/assets/1.png');
    await done;
    expect(calls).toEqual([]);
  });
});
