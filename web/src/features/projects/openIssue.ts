// Opening a task: a title that is one link opens the note it links to at
// its top; any other opens the task's note at the task.
import type { NoteRef } from '../../ipc/types';
import { useTabStore } from '../../stores/tabStore';
import { openNote } from '../../stores/vaultEntries';
import { useVaultStore } from '../../stores/vaultStore';
import { openNoteAtTop } from '../agents/openNote';
import type { Issue } from './issues';
import { linkedNote, plainTitle, singleLinkTarget } from './titleParts';

export function openIssue(issue: Issue): void {
  const target = singleLinkTarget(issue.title);
  const page = target ? linkedNote(target) : null;
  if (page) {
    openNoteAtTop(page);
    return;
  }
  const note: NoteRef = { kind: 'vault', rel: issue.rel };
  useVaultStore.getState().expandTo(issue.rel);
  openNote(note);
  const text = plainTitle(issue.title);
  if (text) useTabStore.getState().requestReveal(note, text);
  else useTabStore.getState().requestScrollTop(note);
}
