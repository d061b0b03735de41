// The note controller's ways out: the commands, the stores and the
// notifications of this window.
import { toast } from 'sonner';
import { openingKey, takeOpeningGuard } from '../../lib/openingGuard';
import { notify, notifyError, toastError, warn } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { toCommandError } from '../../ipc/errors';
import type { NoteRef } from '../../ipc/types';
import { openUrl } from '../../ipc/shell';
import { useTabStore } from '../../stores/tabStore';
import { createNoteAtRel, openDailyNote, openExternalNotes, openNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { t } from '../../texts';
import { tabKey } from '../../models/tabs/refs';
import { noteRels } from '../../models/tree/treeModel';
import type { ImageMenuDeps } from '../editor/menus/imageMenu';
import { pngBlob } from '../editor/menus/imageMenu';
import type { ImageFileDeps } from '../editor/extensions/imagePaste';
import type { LinkDeps } from './linkClicks';
import type { NoteDeps } from './noteController';
import { takeEarly } from '../../models/note/earlyOpen';
import { setUnsavedRunner } from '../../models/note/unsaved';

const who = (by: string | null) => by ?? t('save.someone');

export function readNote(note: NoteRef): Promise<string> {
  return note.kind === 'vault' ? commandClient.readNote(note.rel) : commandClient.readExternalNote(note.path);
}

export const noteDeps: NoteDeps = {
  read: readNote,
  writable: (rel) => commandClient.noteWritable(rel),
  save: (rel, content, base, root) => commandClient.saveNote(rel, content, base, root),
  writeExternal: (path, content) => commandClient.writeExternalNote(path, content),
  recentAgentWrite: (rel) => commandClient.recentAgentWrite(rel),
  touchNote: (rel, ms, links) => useVaultStore.getState().touchNote(rel, ms, links),
  guard: (note) => takeOpeningGuard(openingKey(useVaultStore.getState().root, tabKey(note))),
  early: (note) => takeEarly(openingKey(useVaultStore.getState().root, tabKey(note))),
  merged: (note, by) => notify(t('save.merged', { who: who(by) }), { id: `merge-${tabKey(note)}` }),
  kept(note, by) {
    warn(t('save.kept', { who: who(by) }), {
      id: `merge-${tabKey(note)}`,
      description: t('save.keptHint'),
      action:
        note.kind === 'vault'
          ? {
              label: t('save.showHistory'),
              onClick: () => useTabStore.getState().requestHistory(note),
            }
          : undefined,
    });
  },
  saveFailed: (note, error) =>
    notifyError(t('toast.noteSaveFailed'), {
      id: `save-${tabKey(note)}`,
      description: toCommandError(error).message,
      duration: Infinity,
    }),
  saveRecovered: (note) => {
    toast.dismiss(`save-${tabKey(note)}`);
  },
  now: () => Date.now(),
  vaultRoot: () => useVaultStore.getState().root,
};

// Texts left by panes that went away are saved the same way; their error
// stays on screen until one attempt succeeds.
setUnsavedRunner(async (u) => {
  try {
    if (u.note.kind === 'vault') await commandClient.saveNote(u.note.rel, u.content, u.base, u.root || null);
    else await commandClient.writeExternalNote(u.note.path, u.content);
  } catch (e) {
    noteDeps.saveFailed(u.note, e);
    throw e;
  }
  noteDeps.saveRecovered(u.note);
}, noteDeps.vaultRoot);

// Where link clicks of a pane lead.
export function linkDeps(from: NoteRef): LinkDeps {
  const vault = () => useVaultStore.getState();
  return {
    openUrl,
    openExternalLink: (path, href) => commandClient.openExternalLink(path, href),
    openExternal: (note) => openExternalNotes([note]),
    notes: () => [...noteRels(vault().tree)],
    openDaily: (date) => openDailyNote(date),
    create: (rel) => createNoteAtRel(rel),
    show(rel, aside) {
      vault().expandTo(rel);
      const note: NoteRef = { kind: 'vault', rel };
      if (!aside || !useTabStore.getState().openAside(from, note)) openNote(note);
    },
    reveal(rel, heading) {
      const note: NoteRef = { kind: 'vault', rel };
      if (heading) useTabStore.getState().requestHeadingReveal(note, heading);
      else useTabStore.getState().requestScrollTop(note);
    },
    error: toastError,
  };
}

// Where a pane's pasted and dropped images go: the vault's image store, or
// `assets/` beside an external note; then the user's upload command, when
// one is set up.
export function imageFileDeps(note: NoteRef, baseFolder: string): ImageFileDeps {
  const upload = useVaultStore.getState().imageUpload;
  return {
    baseFolder,
    save: (data, extension) =>
      note.kind === 'vault'
        ? commandClient.saveImageAsset(data, extension)
        : commandClient.saveExternalImage(note.path, data, extension),
    uploads: upload?.mode === 'custom' && upload.command.trim() !== '',
    upload: (data, extension) => commandClient.uploadImage(data, extension),
    saveFailed: (message) => notifyError(message || t('toast.imageSaveFailed')),
    uploaded: () => notify(t('toast.imageUploaded')),
    uploadFailed: (message) => notifyError(`${t('toast.imageUploadFailed')}: ${message}`),
  };
}

// What the image menu of a pane does through the back end and the system.
export function imageMenuDeps(): ImageMenuDeps {
  const upload = useVaultStore.getState().imageUpload;
  return {
    uploads: upload?.mode === 'custom' && upload.command.trim() !== '',
    upload: (data, extension) => commandClient.uploadImage(data, extension),
    uploaded: () => notify(t('toast.imageUploaded')),
    read: async (source) => {
      const image = await commandClient.readImage(source);
      return { data: String(image.data ?? ''), extension: String(image.extension ?? '') };
    },
    openUrl,
    openLocalImage: (path) => commandClient.openLocalImage(path),
    saveAs: (source) => commandClient.saveImageAs(source),
    copyPng: async (dataUrl) => {
      const png = await pngBlob(dataUrl);
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    },
    uploadOff: () =>
      notifyError(t('toast.imageUploadOff'), {
        action: {
          label: t('common.settings'),
          onClick: () => void commandClient.openSettingsWindow().catch(toastError),
        },
      }),
    uploadFailed: (message) => notifyError(`${t('toast.imageUploadRetryFailed')}: ${message}`),
    saved: () => notify(t('toast.imageSavedAs')),
    copied: () => notify(t('toast.imageCopied')),
    failed: toastError,
  };
}
