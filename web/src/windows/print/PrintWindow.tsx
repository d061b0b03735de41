// The hidden window that renders notes for export: the rich editor's
// extensions, read-only and light, one job at a time. The back end prints
// it to PDF, or makes a standalone document or rich text of what it hands
// back.
import type { Editor } from '@tiptap/core';
import { EditorContent, useEditor } from '@tiptap/react';
import { useEffect, useMemo, useState } from 'react';
import { commandClient } from '../../ipc/commands';
import { listen, type Unlisten } from '../../ipc/shell';
import type { PrintSource } from '../../ipc/types';
import '../../features/editor/editor.css';
import { asPrintSource, pageCss, printEditorOptions, startPrintJob, type PrintJobDeps } from './printJob';
import { marginCss, PRINT_CSS } from './printStyle';

const deps: PrintJobDeps = {
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  fontsReady: () => document.fonts?.ready ?? Promise.resolve(),
  ready: (message) => commandClient.printViewReady(message),
  hideWindow: () => commandClient.hidePrintWindow(),
  pageCss: () => pageCss(document),
  events: window,
};

// The pending job once at start (one sent before the page listened), then
// every job the back end sends. A job is taken once: the answer of the
// first ask may come after the event that brought the same job, or a
// newer one.
function usePrintJob(): PrintSource | null {
  const [job, setJob] = useState<PrintSource | null>(null);
  useEffect(() => {
    let alive = true;
    let unlisten: Unlisten | null = null;
    const take = (value: unknown) => {
      const next = asPrintSource(value);
      if (alive && next) setJob((current) => (current && current.id >= next.id ? current : next));
    };
    commandClient.currentPrintJob().then(take, () => {});
    listen('vaskel-print', take).then(
      (u) => {
        if (alive) unlisten = u;
        else u();
      },
      () => {},
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);
  return job;
}

// Built for one folder, so relative image paths load from it; a job from
// another folder mounts a new one.
function PrintEditor({ job }: { job: PrintSource | null }) {
  const vaultRoot = job?.vaultRoot ?? '';
  // The key is the folder: the options are made once.
  const options = useMemo(() => ({ ...printEditorOptions(vaultRoot), immediatelyRender: true }), [vaultRoot]);
  const editor: Editor | null = useEditor(options);

  useEffect(() => {
    if (!editor || !job) return;
    const run = startPrintJob(job, editor, deps);
    return () => run.cancel();
  }, [editor, job]);

  // The note pane's look: the note's class around the editor's element.
  return <EditorContent editor={editor} className="rich-note note-text" />;
}

export function PrintWindow() {
  const job = usePrintJob();
  return (
    <div data-window="print" className="print-view" data-job={job?.id}>
      <style>{PRINT_CSS}</style>
      {job?.pageMarginMm != null && <style>{marginCss(job.pageMarginMm)}</style>}
      <PrintEditor key={job?.vaultRoot ?? ''} job={job} />
    </div>
  );
}
