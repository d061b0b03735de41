// The image menu of a right click on an image: view it larger, upload it,
// open it in the system's viewer (a local file only through the back end's image opener),
// copy it, save it elsewhere. What an image refers to decides what it
// offers.
import type { EditorView } from '@tiptap/pm/view';
import { relativeImagePath } from '../nodes/image';
import { openLightbox } from '../extensions/imageExtras';
import { uploadShownImage, type ImageFileDeps } from '../extensions/imagePaste';

export type ImageRef =
  | { kind: 'remote'; source: string }
  | { kind: 'data'; source: string }
  | { kind: 'local'; source: string; path: string };

/** What an image's source refers to; null when the menu has nothing to act on. */
export function imageReference(source: string, baseFolder: string): ImageRef | null {
  if (/^https?:\/\//i.test(source)) return { kind: 'remote', source };
  if (source.startsWith('data:image/')) return { kind: 'data', source };
  if (source.startsWith('file://') || source.startsWith('/')) return { kind: 'local', source, path: source };
  const path = relativeImagePath(source, baseFolder);
  return path === null ? null : { kind: 'local', source, path };
}

export interface ImageMenuDeps extends Pick<ImageFileDeps, 'upload' | 'uploaded'> {
  uploads: boolean;
  /** The image as {data: data URL, extension}. */
  read(source: string): Promise<{ data: string; extension: string }>;
  openUrl(url: string): Promise<unknown>;
  openLocalImage(path: string): Promise<unknown>;
  saveAs(source: string): Promise<string | null>;
  copyPng(dataUrl: string): Promise<void>;
  uploadOff(): void;
  uploadFailed(message: string): void;
  saved(): void;
  copied(): void;
  failed(error: unknown): void;
}

export interface ImageMenuAction {
  id: 'view' | 'upload' | 'open' | 'copy' | 'saveAs';
  run(): Promise<void>;
}

const where = (ref: ImageRef) => (ref.kind === 'local' ? ref.path : ref.source);

/**
 * The menu's actions for the image shown at `shown` (the path as the note
 * writes it); `img` is the element that draws it, for the larger view.
 */
export function imageMenuActions(
  view: EditorView,
  shown: string,
  ref: ImageRef,
  deps: ImageMenuDeps,
  img?: HTMLImageElement,
): ImageMenuAction[] {
  const guard = (f: () => Promise<void>) => () => f().catch((e) => deps.failed(e));
  const actions: ImageMenuAction[] = [
    ...(img ? [{ id: 'view' as const, run: async () => openLightbox(img) }] : []),
    {
      id: 'upload',
      run: guard(async () => {
        if (!deps.uploads) {
          deps.uploadOff();
          return;
        }
        let image: { data: string; extension: string };
        try {
          image = await deps.read(where(ref));
        } catch (e) {
          deps.uploadFailed(
            e && typeof e === 'object' && 'message' in e ? String((e as { message: unknown }).message) : String(e),
          );
          return;
        }
        await uploadShownImage(view, shown, image.data, image.extension, deps);
      }),
    },
  ];
  if (ref.kind !== 'data') {
    actions.push({
      id: 'open',
      run: guard(async () => {
        if (ref.kind === 'remote') await deps.openUrl(ref.source);
        else await deps.openLocalImage(ref.path);
      }),
    });
  }
  actions.push(
    {
      id: 'copy',
      run: guard(async () => {
        const image = await deps.read(where(ref));
        await deps.copyPng(image.data);
        deps.copied();
      }),
    },
    {
      id: 'saveAs',
      run: guard(async () => {
        if (await deps.saveAs(where(ref))) deps.saved();
      }),
    },
  );
  return actions;
}

/** The image as PNG bytes for the clipboard: as it is when it is a PNG, else drawn anew. */
export async function pngBlob(dataUrl: string): Promise<Blob> {
  const given = await (await fetch(dataUrl)).blob();
  if (given.type === 'image/png') return given;
  const bitmap = await createImageBitmap(given).catch(() => null);
  const canvas = document.createElement('canvas');
  canvas.width = bitmap?.width || 1024;
  canvas.height = bitmap?.height || 1024;
  if (bitmap) canvas.getContext('2d')?.drawImage(bitmap, 0, 0);
  const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!png) throw new Error('could not encode image');
  return png;
}
