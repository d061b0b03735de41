// Images pasted or dropped into a note: stored as files (the vault's image
// store, or `assets/` beside an external note), linked by a path relative
// to the editor's base folder, and, when the user set up an upload command,
// sent through it; a failed upload keeps the local image.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

export interface ImageFileDeps {
  /** Stores the image (a data URL) and answers the stored file's absolute path. */
  save(dataUrl: string, extension: string): Promise<string>;
  /** The folder relative image paths start from: the vault root, or the external note's folder. */
  baseFolder: string;
  /** Whether pasted images go on to the user's upload command. */
  uploads: boolean;
  /** Runs the upload command; answers the image's web address. */
  upload(dataUrl: string, extension: string): Promise<string>;
  read?(file: File): Promise<string>;
  saveFailed(message: string): void;
  uploaded(): void;
  uploadFailed(message: string): void;
}

export interface ImagePasteOptions {
  /** Read at each paste or drop; null takes no images (a read-only view). */
  deps: () => ImageFileDeps | null;
}

/** The first image file of a paste or drop: among the files, else among the items. */
export function imageFileOf(data: DataTransfer | null): File | null {
  if (!data) return null;
  for (const file of Array.from(data.files ?? [])) if (file.type.startsWith('image/')) return file;
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind === 'file' && item.type.startsWith('image/')) {
      const file = item.getAsFile();
      if (file) return file;
    }
  }
  return null;
}

/** "png" for image/png, "svg" for image/svg+xml; "png" when the type says nothing. */
export function imageExtension(mime: string): string {
  const sub = mime.slice(mime.indexOf('/') + 1).split('+')[0];
  return sub || 'png';
}

/** A stored file's path as the note writes it: relative when it lies under the base folder. */
export function linkPath(stored: string, baseFolder: string): string {
  const path = stored.replace(/\\/g, '/');
  const base = baseFolder.replace(/\\/g, '/').replace(/\/+$/, '');
  return base && path.startsWith(`${base}/`) ? path.slice(base.length + 1) : path;
}

export function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('could not read image'));
    reader.onerror = () => reject(new Error('could not read image'));
    reader.readAsDataURL(file);
  });
}

const messageOf = (e: unknown) =>
  e && typeof e === 'object' && 'message' in e
    ? String((e as { message: unknown }).message)
    : typeof e === 'string'
      ? e
      : '';

// Every image node showing `path`, as the note writes it.
function imagesAt(doc: PMNode, path: string): { node: PMNode; pos: number }[] {
  const out: { node: PMNode; pos: number }[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'image' && String(node.attrs.vaultSrc || node.attrs.src || '') === path)
      out.push({ node, pos });
    return true;
  });
  return out;
}

function setImages(view: EditorView, path: string, attrs: Record<string, unknown>): number {
  const hits = imagesAt(view.state.doc, path);
  if (hits.length === 0) return 0;
  const tr = view.state.tr;
  for (const { node, pos } of hits) tr.setNodeMarkup(pos, null, { ...node.attrs, ...attrs });
  view.dispatch(tr);
  return hits.length;
}

/**
 * Sends the image shown at `path` through the upload command. The nodes are
 * found by path when the answer comes, so an image moved meanwhile, and two
 * pasted from one file, are all updated; the local file stays either way.
 */
export async function uploadShownImage(
  view: EditorView,
  path: string,
  dataUrl: string,
  extension: string,
  deps: Pick<ImageFileDeps, 'upload' | 'uploaded' | 'uploadFailed'>,
): Promise<void> {
  setImages(view, path, { uploading: true });
  let url: string;
  try {
    url = await deps.upload(dataUrl, extension);
  } catch (e) {
    if (view.isDestroyed) return;
    setImages(view, path, { uploading: false });
    deps.uploadFailed(messageOf(e));
    return;
  }
  if (view.isDestroyed) return;
  if (setImages(view, path, { src: url, vaultSrc: null, uploading: false }) > 0) deps.uploaded();
}

/** Stores the file and puts its image over `from`..`to`; then the upload, when the user has one. */
export async function insertImageFile(
  view: EditorView,
  file: File,
  from: number,
  to: number,
  deps: ImageFileDeps,
): Promise<void> {
  const extension = imageExtension(file.type);
  let dataUrl: string;
  let path: string;
  try {
    dataUrl = await (deps.read ?? readAsDataUrl)(file);
    path = linkPath(await deps.save(dataUrl, extension), deps.baseFolder);
  } catch (e) {
    deps.saveFailed(messageOf(e));
    return;
  }
  if (view.isDestroyed) return;
  const type = view.state.schema.nodes.image;
  if (!type) return;
  const size = view.state.doc.content.size;
  const a = Math.max(0, Math.min(from, size));
  const b = Math.max(a, Math.min(to, size));
  view.dispatch(view.state.tr.replaceRangeWith(a, b, type.create({ src: path })));
  view.focus();
  if (deps.uploads) await uploadShownImage(view, path, dataUrl, extension, deps);
}

export const imagePasteKey = new PluginKey('imagePaste');

export const ImagePaste = Extension.create<ImagePasteOptions>({
  name: 'imagePaste',

  addOptions() {
    return { deps: () => null };
  },

  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin({
        key: imagePasteKey,
        props: {
          handlePaste(view, event) {
            const deps = options.deps();
            const file = deps && imageFileOf(event.clipboardData);
            if (!deps || !file) return false;
            event.preventDefault();
            const { from, to } = view.state.selection;
            void insertImageFile(view, file, from, to, deps);
            return true;
          },
          handleDrop(view, event) {
            const deps = options.deps();
            const file = deps && imageFileOf(event.dataTransfer);
            if (!deps || !file) return false;
            event.preventDefault();
            const at = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos ?? view.state.selection.from;
            void insertImageFile(view, file, at, at, deps);
            return true;
          },
        },
      }),
    ];
  },
});
