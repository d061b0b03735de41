// The task context panel's text: the lines around a task, loaded with the
// note's revision and saved back over the same lines only while the note is
// unchanged. After a refusal the typed text stays pending (every later save
// tries it again and is refused again) until the user reloads, which drops it.
import { toCommandError } from '../../ipc/errors';

export const SAVE_DELAY_MS = 600;

export interface IssueContext {
  start: number;
  end: number;
  line: number;
  heading: string | null;
  text: string;
  rev: string;
}

export interface PanelDeps {
  read(rel: string, line: number): Promise<unknown>;
  write(rel: string, start: number, end: number, rev: string, content: string): Promise<string>;
  // After a save: open notes and the list read the note again.
  saved(): void;
}

export type PanelState = 'loading' | 'ready' | 'conflict' | 'failed';

export function asContext(v: unknown): IssueContext | null {
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  if (
    typeof r.start !== 'number' ||
    typeof r.end !== 'number' ||
    typeof r.text !== 'string' ||
    typeof r.rev !== 'string'
  )
    return null;
  return {
    start: r.start,
    end: r.end,
    line: typeof r.line === 'number' ? r.line : r.start,
    heading: typeof r.heading === 'string' ? r.heading : null,
    text: r.text,
    rev: r.rev,
  };
}

const lineCount = (text: string) => text.split('\n').length;

export class PanelText {
  rel: string | null = null;
  // The line asked for, which a reload asks for again.
  line = 0;
  context: IssueContext | null = null;
  text = '';
  pending: string | null = null;
  state: PanelState = 'loading';
  private timer: ReturnType<typeof setTimeout> | null = null;
  private saving: Promise<void> = Promise.resolve();
  private loadSeq = 0;
  // Raised by every load: a save refused before it cannot leave its text
  // pending over lines it was not typed in.
  private generation = 0;

  constructor(
    private deps: PanelDeps,
    private changed: () => void,
  ) {}

  /** Saves what is pending, then shows the lines around `line` of `rel`. */
  async show(rel: string, line: number): Promise<void> {
    await this.save();
    await this.load(rel, line);
  }

  private async load(rel: string, line: number): Promise<void> {
    const seq = ++this.loadSeq;
    this.generation++;
    this.pending = null;
    this.rel = rel;
    this.line = line;
    this.context = null;
    this.state = 'loading';
    this.changed();
    let context: IssueContext | null = null;
    try {
      context = asContext(await this.deps.read(rel, line));
    } catch {
      context = null;
    }
    if (seq !== this.loadSeq) return;
    this.context = context;
    this.text = context?.text ?? '';
    this.state = context ? 'ready' : 'failed';
    this.changed();
  }

  edit(text: string): void {
    this.text = text;
    this.pending = text;
    this.changed();
    this.cancelTimer();
    this.timer = setTimeout(() => void this.save(), SAVE_DELAY_MS);
  }

  save(): Promise<void> {
    this.cancelTimer();
    const run = this.saving.then(() => this.write());
    this.saving = run;
    return run;
  }

  private async write(): Promise<void> {
    const content = this.pending;
    const context = this.context;
    const rel = this.rel;
    const generation = this.generation;
    if (content === null || !context || !rel) return;
    this.pending = null;
    try {
      const rev = await this.deps.write(rel, context.start, context.end, context.rev, content);
      if (this.context === context) {
        context.rev = rev;
        context.end = context.start + lineCount(content);
      }
      this.deps.saved();
    } catch (e) {
      if (generation !== this.generation) return;
      // Kept for the next save, unless something newer was typed meanwhile.
      if (this.pending === null) this.pending = content;
      this.state = toCommandError(e).kind === 'conflict' ? 'conflict' : 'failed';
      this.changed();
    }
  }

  /** The note's current lines again; what was typed and not saved is dropped. */
  async reload(): Promise<void> {
    this.cancelTimer();
    if (this.rel !== null) await this.load(this.rel, this.line);
  }

  dispose(): Promise<void> {
    return this.save();
  }

  private cancelTimer(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
