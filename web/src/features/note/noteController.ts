// The life of one pane's note text: loading it, saving it 500 ms after the
// last edit with the text last loaded as the merge base, acting on the
// merge outcome, retrying a save that failed, and reloading when the file
// changed behind the editor. Unsaved text always wins: nothing read from
// disk replaces it, and a pane that goes away hands it on.
import { toCommandError } from '../../ipc/errors';
import type { LinkRewrite, NoteRef, SaveOutcome } from '../../ipc/types';
import type { ChangeRecord } from '../editor/extensions/changeMarks';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import { sameTab, tabKey } from '../../models/tabs/refs';
import { rewriteSourceLinks } from './linkRewrite';
import type { NoteEditor } from './noteEditor';
import { linksChanged } from './noteText';
import type { EarlyOpen } from '../../models/note/earlyOpen';
import { keepUnsaved, retryDelay, takeUnsaved } from '../../models/note/unsaved';

export const SAVE_DELAY = 500;

export interface NoteDeps {
  read(note: NoteRef): Promise<string>;
  // False for a vault note that the back end reads but never saves (one
  // reached through a link that leads out of the vault).
  writable(rel: string): Promise<boolean>;
  // `root`: the vault the text belongs to.
  save(rel: string, content: string, base: string | null, root: string | null): Promise<SaveOutcome>;
  writeExternal(path: string, content: string): Promise<unknown>;
  recentAgentWrite(rel: string): Promise<string | null>;
  touchNote(rel: string, ms: number, linksChanged: boolean): void;
  // The crash guard around an opening: `ready` once registered.
  guard(note: NoteRef): { ready: Promise<void>; settle(): void; release(): void };
  // The opening already asked for by the click that opened the note, if any.
  early?(note: NoteRef): EarlyOpen | null;
  merged(note: NoteRef, who: string | null): void;
  kept(note: NoteRef, who: string | null): void;
  saveFailed(note: NoteRef, error: unknown): void;
  saveRecovered(note: NoteRef): void;
  now(): number;
  // The vault open now; a vault note's text is saved only while its own
  // vault is the one open.
  vaultRoot(): string;
}

// What the pane's component shows; a new object on every change.
export interface NoteView {
  note: NoteRef | null;
  // The text last put into the editor by the pane (loads, reloads, merges).
  value: string;
  frontmatter: string;
  loaded: boolean;
  missing: boolean;
  // The note is there but its bytes are not UTF-8 text: shown as such, never written.
  notText: boolean;
  loadNonce: number;
  // Unsaved text is in the editor (typed, or a save that failed).
  dirty: boolean;
  failed: boolean;
  // Shown, never saved: the editor takes no edits.
  readOnly: boolean;
}

// How the back end says a file's bytes are not UTF-8.
const NOT_TEXT = /did not contain valid UTF-8/i;

const initialView: NoteView = {
  note: null,
  value: '',
  frontmatter: '',
  loaded: false,
  missing: false,
  notText: false,
  loadNonce: 0,
  dirty: false,
  failed: false,
  readOnly: false,
};

// After the frame being drawn now.
function afterFrame(fn: () => void) {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(fn, 0));
  else setTimeout(fn, 0);
}

export class NoteController {
  private view: NoteView = initialView;
  private editor: NoteEditor | null = null;
  private leftText: string | null = null;
  private lastSaved: string | null = null;
  private loadedKey: string | null = null;
  // The note whose text the editor holds, and its vault. While the next
  // note is loading, this is still the one before: what is typed meanwhile
  // belongs to it.
  private textNote: NoteRef | null = null;
  private textRoot: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private attempts = 0;
  // Raised by every edit, so a save can tell whether one came after it.
  private edits = 0;
  private saving: Promise<void> = Promise.resolve();
  // Saves that went through, and the last of them with the base it left.
  private saves = 0;
  private lastSave: { note: NoteRef; base: string; seq: number } | null = null;
  private inFlight = 0;
  private active = true;
  private refreshWhenActive = false;
  private disposed = false;
  private releaseGuard: (() => void) | null = null;

  constructor(
    private deps: NoteDeps,
    private onView: (v: NoteView) => void,
  ) {}

  get state(): NoteView {
    return this.view;
  }

  private set(patch: Partial<NoteView>) {
    this.view = { ...this.view, ...patch };
    this.onView(this.view);
  }

  private isCurrent(note: NoteRef) {
    return sameTab(note, this.view.note);
  }

  private holds(note: NoteRef) {
    return sameTab(note, this.textNote) && !this.disposed;
  }

  private rootOf(note: NoteRef) {
    return note.kind === 'vault' ? this.deps.vaultRoot() : null;
  }

  // The editor now holds `note`'s text.
  private hold(note: NoteRef | null) {
    this.textNote = note;
    this.textRoot = note ? this.rootOf(note) : null;
  }

  attach(editor: NoteEditor | null) {
    // An editor that goes (the pane closing, another editor coming) leaves
    // its text behind, so an unsaved edit can still be saved.
    if (!editor && this.editor) this.leftText = this.editor.getText();
    if (editor) this.leftText = null;
    this.editor = editor;
  }

  get hasEditor() {
    return this.editor !== null;
  }

  unsaved(): boolean {
    return this.view.dirty || this.inFlight > 0;
  }

  // What the editor held when it was last loaded, swapped or saved, kept
  // until the next edit, so that the word count after a save reads the text
  // the save sent instead of writing the whole note out again.
  private held: { text: string; edits: number } | null = null;

  private holdText(text: string | null) {
    this.held = text === null ? null : { text, edits: this.edits };
  }

  // The text the editor holds, when it is known without asking the editor.
  heldText(): string | null {
    return this.held && this.held.edits === this.edits && !this.view.dirty ? this.held.text : null;
  }

  // The whole text the editor holds now (what a save would send).
  currentText(): string {
    return this.editor ? this.editor.getText() : (this.leftText ?? this.view.value);
  }

  // The editor is about to be replaced by the other kind: the next one
  // opens on the text this one holds, unsaved edits included.
  takeEditorText() {
    if (!this.view.loaded || this.view.missing) return;
    const text = this.currentText();
    if (!this.view.dirty) this.holdText(text);
    if (text !== this.view.value) this.set({ value: text, frontmatter: splitFrontMatter(text).frontmatter });
  }

  // A note to show. `moved` says it is the same file under a new name (a
  // rename or move): the text, its base and any unsaved edits stay.
  async open(note: NoteRef, moved = false): Promise<void> {
    const key = tabKey(note);
    if (key === this.loadedKey && this.view.note && sameTab(note, this.view.note)) return;
    if (moved && this.view.note) {
      if (this.textNote && sameTab(this.textNote, this.view.note)) this.textNote = note;
      this.loadedKey = key;
      this.set({ note });
      return;
    }
    this.cancelDebounce();
    this.leaveText();
    this.stopRetry();
    this.set({ note, missing: false, notText: false, dirty: false, failed: false, readOnly: false });
    this.releaseGuard?.();
    this.releaseGuard = null;

    const early = this.deps.early?.(note) ?? null;
    const kept = takeUnsaved(note, this.rootOf(note));
    if (kept) {
      early?.guard.release();
      this.takeText(note);
      this.lastSaved = kept.base;
      this.loadedKey = key;
      this.set({
        value: kept.content,
        frontmatter: splitFrontMatter(kept.content).frontmatter,
        loaded: true,
        dirty: true,
        loadNonce: this.view.loadNonce + 1,
      });
      this.schedule();
      return;
    }

    const guard = early?.guard ?? this.deps.guard(note);
    this.releaseGuard = guard.release;
    try {
      const [text, writable] = await Promise.all([
        early?.text ?? this.deps.read(note),
        early ? early.writable.catch(() => true) : this.writable(note),
        guard.ready,
      ]);
      if (this.disposed || !this.isCurrent(note)) {
        guard.release();
        return;
      }
      this.takeText(note);
      this.holdText(text);
      this.lastSaved = text;
      this.loadedKey = key;
      this.set({
        value: text,
        frontmatter: splitFrontMatter(text).frontmatter,
        loaded: true,
        missing: false,
        notText: false,
        readOnly: !writable,
        loadNonce: this.view.loadNonce + 1,
      });
      guard.settle();
      this.releaseGuard = null;
    } catch (e) {
      guard.release();
      this.releaseGuard = null;
      if (!this.disposed && this.isCurrent(note)) {
        this.takeText(null);
        this.set({ missing: true, notText: NOT_TEXT.test(toCommandError(e).message), loaded: true });
      }
    }
  }

  // A failed check leaves the note writable: a save that is refused after
  // all keeps its text and says why.
  private writable(note: NoteRef): Promise<boolean> {
    if (note.kind !== 'vault') return Promise.resolve(true);
    return this.deps.writable(note.rel).catch(() => true);
  }

  // The editor's text is about to be `note`'s (none: the note is missing).
  private takeText(note: NoteRef | null) {
    this.leaveText();
    this.holdText(null);
    this.leftText = null;
    this.hold(note);
  }

  // The editor's text is about to be replaced by another note's: what is
  // unsaved in it is saved to the note it belongs to, against that note's
  // own base.
  private leaveText() {
    if (!this.view.dirty || !this.textNote) return;
    this.cancelDebounce();
    void this.persist(this.textNote, this.currentText(), this.lastSaved);
    this.set({ dirty: false });
  }

  // The editor's edit signal.
  edited() {
    if (this.view.readOnly) return;
    this.edits++;
    if (!this.view.dirty) {
      // Known here at once; shown after the keystroke's frame. The pane's
      // render and commit (in which the page reads where the caret is, a walk
      // over the note's text up to it) would otherwise hold that frame.
      this.view = { ...this.view, dirty: true };
      afterFrame(() => {
        if (!this.disposed) this.onView(this.view);
      });
    }
    this.schedule();
  }

  private schedule() {
    this.cancelDebounce();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.flushCurrent();
    }, SAVE_DELAY);
  }

  private cancelDebounce() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private stopRetry() {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.attempts = 0;
  }

  // Saves what is unsaved now and waits for every save begun before.
  async flushCurrent(): Promise<void> {
    this.cancelDebounce();
    const note = this.textNote;
    if (note && this.view.dirty && !this.disposed) {
      const text = this.currentText();
      this.holdText(text);
      this.set({ dirty: false });
      await this.persist(note, text);
    } else {
      await this.saving;
    }
  }

  async flushThen(action: () => unknown): Promise<void> {
    await this.flushCurrent();
    await action();
  }

  // Saves one text of `note`; saves of a pane run one after another, so
  // each goes out against the base its predecessor left. `base` given: the
  // base is fixed now (a note the pane is leaving).
  private persist(note: NoteRef, content: string, base?: string | null): Promise<void> {
    const editsAtTake = this.edits;
    const root = sameTab(note, this.textNote) ? this.textRoot : this.rootOf(note);
    const savesAtCall = this.saves;
    this.inFlight++;
    const run = async () => {
      let sentBase = base !== undefined ? base : this.holds(note) ? this.lastSaved : null;
      // A base taken while a save of the same note was still under way is
      // replaced by what that save left.
      const prev = this.lastSave;
      if (base !== undefined && prev && prev.seq > savesAtCall && sameTab(prev.note, note)) sentBase = prev.base;
      // Another vault is open now: the text waits for its own.
      if (root !== null && root !== this.deps.vaultRoot()) {
        keepUnsaved({ note, content, base: sentBase, root });
        if (this.holds(note) && this.edits === editsAtTake) this.set({ dirty: false });
        return;
      }
      let outcome: SaveOutcome = { kind: 'saved' };
      try {
        if (note.kind === 'vault') outcome = await this.deps.save(note.rel, content, sentBase, root || null);
        else await this.deps.writeExternal(note.path, content);
      } catch (e) {
        this.failed(note, content, sentBase, root, e);
        return;
      }
      this.saves++;
      const done = { note, base: content, seq: this.saves };
      this.lastSave = done;
      this.deps.saveRecovered(note);
      if (note.kind === 'vault') {
        this.deps.touchNote(note.rel, this.deps.now(), linksChanged(sentBase ?? '', content));
      }
      if (!this.holds(note)) return;
      this.stopRetry();
      if (this.view.failed) this.set({ failed: false });
      this.lastSaved = content;
      const newEdit = this.edits !== editsAtTake || this.view.dirty;
      if (outcome.kind === 'merged') {
        const change = note.kind === 'vault' ? this.change(note.rel, outcome.by, content, outcome.text) : undefined;
        if (!newEdit && this.applyText(outcome.text, change)) this.lastSaved = done.base = outcome.text;
        this.deps.merged(note, outcome.by);
      } else if (outcome.kind === 'kept') {
        this.deps.kept(note, outcome.by);
      }
    };
    this.saving = this.saving.then(run).finally(() => {
      this.inFlight--;
    });
    return this.saving;
  }

  // A failed save: the text stays unsaved, the error stays on screen, and
  // the save is tried again later (sooner on the next edit or focus).
  private failed(note: NoteRef, content: string, base: string | null, root: string | null, error: unknown) {
    this.deps.saveFailed(note, error);
    if (!this.holds(note)) {
      keepUnsaved({ note, content, base, root });
      return;
    }
    this.set({ dirty: true, failed: true });
    if (this.timer || this.retryTimer) return;
    this.attempts++;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.flushCurrent();
    }, retryDelay(this.attempts));
  }

  // Tries a failed save again now.
  retry(): Promise<void> {
    if (!this.view.failed) return Promise.resolve();
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    return this.flushCurrent();
  }

  private change(rel: string, by: string | null, before: string, after: string): ChangeRecord {
    return { rel, by, before, after, at: this.deps.now() };
  }

  // Puts a text into the editor in place, marking what changed when told
  // who changed it; false when there is no editor.
  private applyText(text: string, change?: ChangeRecord): boolean {
    if (!this.editor) return false;
    this.editor.swap(text, change);
    this.holdText(text);
    this.set({ value: text, frontmatter: splitFrontMatter(text).frontmatter });
    return true;
  }

  private busy() {
    return this.view.dirty || this.inFlight > 0 || this.timer !== null;
  }

  // The file changed behind the editor: shown when nothing is unsaved.
  // `quiet`: the pane itself had it rewritten, so nobody's changes are marked.
  async reloadIfChanged(quiet = false): Promise<void> {
    const note = this.view.note;
    if (!note || !this.view.loaded || this.busy()) return;
    if (!this.editor && !this.view.missing) return;
    // Still loading: the editor holds the note before.
    if (!this.view.missing && !sameTab(note, this.textNote)) return;
    let text: string;
    try {
      text = await this.deps.read(note);
    } catch {
      return;
    }
    if (!this.isCurrent(note) || this.busy() || this.disposed) return;
    if (text === this.lastSaved) {
      if (this.view.missing) this.set({ missing: false, notText: false });
      return;
    }
    // Who wrote it: an agent's write marks the blocks it changed.
    let agent: string | null = null;
    if (note.kind === 'vault' && !quiet) {
      agent = await this.deps.recentAgentWrite(note.rel).catch(() => null);
      if (!this.isCurrent(note) || this.busy() || this.disposed) return;
    }
    const previous = this.lastSaved ?? '';
    this.lastSaved = text;
    if (this.view.missing) {
      this.hold(note);
      this.set({ missing: false, notText: false, value: text, frontmatter: splitFrontMatter(text).frontmatter });
      return;
    }
    this.applyText(text, note.kind === 'vault' && agent ? this.change(note.rel, agent, previous, text) : undefined);
  }

  // The note was restored from its history: what was last loaded and what
  // was unsaved are forgotten, and the restored text comes in without a merge.
  async restored(): Promise<void> {
    this.cancelDebounce();
    this.lastSaved = null;
    if (this.view.dirty) this.set({ dirty: false });
    await this.saving;
    await this.reloadIfChanged(true);
  }

  // Window focus and outside changes: a reload when active (later
  // otherwise), and a failed save tried again.
  outsideChange() {
    void this.retry();
    if (this.active) void this.reloadIfChanged();
    else this.refreshWhenActive = true;
  }

  setActive(active: boolean) {
    const was = this.active;
    this.active = active;
    if (active && !was && this.refreshWhenActive) {
      this.refreshWhenActive = false;
      void this.reloadIfChanged();
    }
  }

  // Other notes moved: links in this text follow. Inactive panes re-read
  // the rewritten file when they become active instead.
  applyLinkRewrites(rewrites: LinkRewrite[], treeNotes: readonly string[]) {
    if (!this.active) {
      this.refreshWhenActive = true;
      return;
    }
    if (!this.editor || !this.view.loaded || this.view.readOnly) return;
    const text = this.editor.getText();
    const { frontmatter, body } = splitFrontMatter(text);
    const next = frontmatter + rewriteSourceLinks(body, rewrites, treeNotes);
    if (next === text) return;
    this.editor.swap(next);
    this.set({ value: next });
    this.edited();
  }

  // The pane goes away: its unsaved text is saved, or kept for retrying.
  dispose(): Promise<void> {
    const note = this.textNote;
    const pending = note && this.view.dirty ? this.currentText() : null;
    this.cancelDebounce();
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.releaseGuard?.();
    this.releaseGuard = null;
    this.disposed = true;
    if (note && pending !== null) return this.persist(note, pending, this.lastSaved);
    return this.saving;
  }
}
