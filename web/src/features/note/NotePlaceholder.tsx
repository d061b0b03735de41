// What a tab shows of a note until the note pane exists: its title and its
// text, read-only. It opens the note under the crash guard as the pane
// will, so a note that cannot be opened is left closed next time.
import { useEffect, useState } from 'react';
import { openingKey, takeOpeningGuard } from '../../app/openingGuard';
import { commandClient } from '../../ipc/commands';
import type { NoteRef } from '../../ipc/types';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { noteDisplayName, tabKey } from '../tabs/refs';

export function NotePlaceholder({ note }: { note: NoteRef }) {
  const t = useT();
  const root = useVaultStore((s) => s.root);
  const [text, setText] = useState<string | null>(null);
  const [missing, setMissing] = useState(false);
  const [reload, setReload] = useState(0);
  const key = tabKey(note);

  useEffect(() => {
    const again = () => setReload((n) => n + 1);
    window.addEventListener('vaskel-agent-notes-changed', again);
    return () => window.removeEventListener('vaskel-agent-notes-changed', again);
  }, []);

  useEffect(() => {
    let live = true;
    const guard = takeOpeningGuard(openingKey(root, key));
    const read = note.kind === 'vault' ? commandClient.readNote(note.rel) : commandClient.readExternalNote(note.path);
    Promise.all([read, guard.ready]).then(
      ([body]) => {
        if (!live) return;
        setText(body);
        setMissing(false);
        guard.settle();
      },
      () => {
        guard.release();
        if (live) setMissing(true);
      },
    );
    return () => {
      live = false;
      guard.release();
    };
  }, [root, key, reload]);

  // The first heading stands in for the title when it repeats it.
  const title = noteDisplayName(note);
  const heading = text?.match(/^\uFEFF?# ([^\n]*)\n*/);
  const body = text === null ? '' : heading && heading[1].trim() === title ? text.slice(heading[0].length) : text;
  return (
    <div className="note-scroll h-full overflow-y-auto" data-testid="note-placeholder" data-note-key={key}>
      <article className="note-page">
        <h1 className="note-title mt-6 mb-5 font-note text-[calc(var(--note-size,15px)*var(--note-zoom,1)*1.9)] leading-tight font-[620] tracking-[-0.018em] text-ink" data-testid="shown-note">
          {title}
        </h1>
        {missing ? (
          <p className="text-[13px] text-muted">{t('editor.missing')}</p>
        ) : (
          <div className="note-text whitespace-pre-wrap">{body}</div>
        )}
      </article>
    </div>
  );
}
