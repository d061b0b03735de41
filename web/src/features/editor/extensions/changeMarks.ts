// Marks on the blocks that an agent or another program just changed: a
// faint bar beside each changed top-level block and, before each run of
// them, a button that opens the change view. The pane marks after a reload
// or a merged save; marks follow edits and fade on their own.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import './changeMarks.css';

/** What changed, also what the button hands to `show`. */
export interface ChangeRecord {
  rel: string;
  by: string | null;
  before: string;
  after: string;
  at: number;
}

export const changeMarksKey = new PluginKey<DecorationSet>('changeMarks');

/** How a mark's button shows the agent that made the change; the app knows its agents. */
export interface ChangeMarksOptions {
  /** The agent's logo, `size` pixels square, or null for an agent without one. */
  agentLogo: (agent: string, size: number) => Element | null;
  /** The letter shown for an agent without a logo. */
  agentInitial: (agent: string) => string;
}

type ShowChange = (record: ChangeRecord) => void;

/** What `markChanges` asks the plugin to draw. */
interface Marking {
  blocks: readonly number[];
  record: ChangeRecord;
  label: string;
  show: ShowChange;
}

/** Beyond this many cells the comparison marks every block that differs at all. */
const MAX_CELLS = 1_000_000;

/** One string per top-level block: its type and its text. */
export function blockSignatures(view: EditorView): string[] {
  const out: string[] = [];
  view.state.doc.forEach((block) => out.push(`${block.type.name}:${block.textContent}`));
  return out;
}

/** Indexes of the new blocks that are changed or inserted. */
export function changedBlocks(old: readonly string[], next: readonly string[]): number[] {
  let start = 0;
  while (start < old.length && start < next.length && old[start] === next[start]) start++;
  let end = 0;
  while (
    end < old.length - start &&
    end < next.length - start &&
    old[old.length - 1 - end] === next[next.length - 1 - end]
  )
    end++;
  const m = old.length - start - end;
  const n = next.length - start - end;
  if (n === 0) return [];
  const all = () => Array.from({ length: n }, (_, j) => start + j);
  if (m === 0 || m * n > MAX_CELLS) return all();
  // lcs[i * (n + 1) + j]: the longest common subsequence of old[i..] and next[j..].
  const w = n + 1;
  const lcs = new Uint32Array((m + 1) * w);
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      lcs[i * w + j] =
        old[start + i] === next[start + j]
          ? lcs[(i + 1) * w + j + 1] + 1
          : Math.max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
    }
  }
  const changed: number[] = [];
  let i = 0;
  let j = 0;
  while (j < n) {
    if (i < m && old[start + i] === next[start + j]) {
      i++;
      j++;
    } else if (i < m && lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
      i++;
    } else {
      changed.push(start + j);
      j++;
    }
  }
  return changed;
}

function holder({ record, label, show }: Marking, agents: ChangeMarksOptions): HTMLElement {
  const box = document.createElement('div');
  box.className = 'change-mark-holder';
  box.contentEditable = 'false';
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'change-mark-agent';
  button.title = label;
  button.setAttribute('aria-label', label);
  // The agent's logo when it is one we know, else its initial; a dot for no agent.
  const logo = record.by === null ? null : agents.agentLogo(record.by, 14);
  if (logo) {
    button.append(logo);
  } else {
    const face = document.createElement('span');
    if (record.by === null) {
      face.className = 'change-mark-dot';
    } else {
      face.className = 'change-mark-initial';
      face.textContent = agents.agentInitial(record.by);
    }
    button.append(face);
  }
  button.addEventListener('mousedown', (ev) => ev.preventDefault());
  button.addEventListener('click', (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
    show(record);
  });
  box.append(button);
  // Level with the first line of the block below, whatever its margin and line height.
  requestAnimationFrame(() => {
    const block = box.nextElementSibling as HTMLElement | null;
    if (!block || !box.isConnected) return;
    const style = getComputedStyle(block);
    const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.5 || 20;
    const top =
      block.getBoundingClientRect().top - box.getBoundingClientRect().top + parseFloat(style.paddingTop || '0');
    button.style.top = `${Math.round(top + (line - 20) / 2)}px`;
  });
  return box;
}

function markDecorations(doc: PMNode, marking: Marking, agents: ChangeMarksOptions): DecorationSet {
  const wanted = new Set(marking.blocks);
  const out: Decoration[] = [];
  let index = 0;
  doc.forEach((block, pos) => {
    if (wanted.has(index)) {
      if (!wanted.has(index - 1)) {
        out.push(
          Decoration.widget(pos, () => holder(marking, agents), {
            side: -1,
            ignoreSelection: true,
            key: `change-${index}`,
          }),
        );
      }
      out.push(Decoration.node(pos, pos + block.nodeSize, { class: 'change-mark' }));
    }
    index++;
  });
  return DecorationSet.create(doc, out);
}

/**
 * Replaces every mark by marks on the listed top-level blocks; nothing for an
 * empty list. A click on a run's button hands the record to `show`.
 */
export function markChanges(
  view: EditorView,
  blocks: readonly number[],
  record: ChangeRecord,
  label: string,
  show: ShowChange,
): void {
  if (blocks.length === 0 || view.isDestroyed) return;
  const marking: Marking = { blocks, record, label, show };
  view.dispatch(view.state.tr.setMeta(changeMarksKey, marking).setMeta('addToHistory', false));
}

export function clearChangeMarks(view: EditorView): void {
  if (view.isDestroyed) return;
  const set = changeMarksKey.getState(view.state);
  if (!set || set === DecorationSet.empty || set.find().length === 0) return;
  view.dispatch(view.state.tr.setMeta(changeMarksKey, 'clear').setMeta('addToHistory', false));
}

export const ChangeMarks = Extension.create<ChangeMarksOptions>({
  name: 'changeMarks',

  addOptions() {
    return {
      agentLogo: () => null,
      agentInitial: (agent) => /[\p{L}\p{N}]/u.exec(agent.trim())?.[0].toUpperCase() ?? '?',
    };
  },

  addProseMirrorPlugins() {
    const agents = this.options;
    return [
      new Plugin<DecorationSet>({
        key: changeMarksKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, set) {
            const asked = tr.getMeta(changeMarksKey) as Marking | 'clear' | undefined;
            if (asked === 'clear') return DecorationSet.empty;
            if (asked) return markDecorations(tr.doc, asked, agents);
            return tr.docChanged ? set.map(tr.mapping, tr.doc) : set;
          },
        },
        props: {
          decorations: (state) => changeMarksKey.getState(state),
        },
      }),
    ];
  },
});
