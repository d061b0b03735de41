// Folding inside code blocks: a region is the run of lines indented deeper
// than the line that opens it, and a whole block can be collapsed to its
// first line (the block's toolbar asks). Folds are drawing only: the text
// stays as it is, and a reload opens everything.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { refreshDecorations } from './changedRanges';
import { CODE_FOLD_REQUEST } from '../views/codeBlockView';
import { isMermaid } from '../views/languages';
import './folding.css';

export interface FoldRegion {
  /** Offset in the text where the opening line ends: the fold point. */
  from: number;
  /** Offset where the region's last line ends. */
  to: number;
  /** Offset where the opening line starts. */
  lineStart: number;
  /** Lines hidden when folded. */
  size: number;
}

function indentOf(line: string): number {
  let n = 0;
  for (const ch of line) {
    if (ch === ' ') n += 1;
    else if (ch === '\t') n += 4;
    else break;
  }
  return n;
}

/** The fold regions of a code block's text, in the order of their opening lines. */
export function foldRegions(text: string): FoldRegion[] {
  const lines = text.split('\n');
  const starts: number[] = [];
  let offset = 0;
  for (const line of lines) {
    starts.push(offset);
    offset += line.length + 1;
  }
  const end = (i: number) => starts[i] + lines[i].length;
  const regions: FoldRegion[] = [];
  // Lines still open, indents rising; a line closes those not indented less than it.
  const open: { line: number; indent: number }[] = [];
  let lastText = -1;
  const close = (o: { line: number }) => {
    if (lastText > o.line)
      regions.push({ from: end(o.line), to: end(lastText), lineStart: starts[o.line], size: lastText - o.line });
  };
  lines.forEach((line, i) => {
    if (line.trim() === '') return;
    const indent = indentOf(line);
    while (open.length && open[open.length - 1].indent >= indent) close(open.pop()!);
    open.push({ line: i, indent });
    lastText = i;
  });
  while (open.length) close(open.pop()!);
  return regions.sort((a, b) => a.lineStart - b.lineStart);
}

export type FoldRequest = { fold: number } | { collapse: number };

interface CodeFoldState {
  folded: Set<number>;
  collapsed: Set<number>;
  decorations: DecorationSet;
}

export const codeFoldKey = new PluginKey<CodeFoldState>('codeFold');

/** Whether the code block at `pos` is collapsed. */
export function isBlockCollapsed(view: EditorView, pos: number): boolean {
  return codeFoldKey.getState(view.state)?.collapsed.has(pos) ?? false;
}

function foldable(node: PMNode): boolean {
  return node.type.name === 'codeBlock' && !isMermaid(node.attrs.language as string | null);
}

function widget(
  className: string,
  text: string,
  onPress: (view: EditorView, pos: number) => void,
  attrs: Record<string, string>,
) {
  return (view: EditorView, getPos: () => number | undefined) => {
    const el = document.createElement('span');
    el.className = className;
    el.contentEditable = 'false';
    el.textContent = text;
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
    el.addEventListener('mousedown', (ev) => {
      ev.preventDefault();
      ev.stopPropagation();
      const pos = getPos();
      if (pos !== undefined) onPress(view, pos);
    });
    return el;
  };
}

const request = (view: EditorView, r: FoldRequest) => view.dispatch(view.state.tr.setMeta(CODE_FOLD_REQUEST, r));

// The toggle sits at the start of its line: the fold point is where that line ends.
function foldFromLineStart(view: EditorView, pos: number) {
  const $pos = view.state.doc.resolve(pos);
  const text = $pos.parent.textContent;
  const at = text.indexOf('\n', $pos.parentOffset);
  request(view, { fold: $pos.start() + (at < 0 ? text.length : at) });
}

function blockDecorations(node: PMNode, pos: number, s: Pick<CodeFoldState, 'folded' | 'collapsed'>): Decoration[] {
  const text = node.textContent;
  const start = pos + 1;
  const out: Decoration[] = [];
  if (s.collapsed.has(pos)) {
    const br = text.indexOf('\n');
    if (br >= 0) {
      const breaks = text.split('\n').length - 1;
      out.push(Decoration.node(pos, pos + node.nodeSize, { class: 'code-collapsed' }, { codeCollapsed: true }));
      out.push(Decoration.inline(start + br, start + text.length, { class: 'code-hidden' }, { codeHidden: true }));
      out.push(
        Decoration.widget(
          start + br,
          widget(
            'code-fold-ellipsis',
            `… ${breaks}`,
            (v, at) => request(v, { collapse: v.state.doc.resolve(at).before() }),
            { role: 'button' },
          ),
          {
            key: `collapsed-${breaks}`,
            side: -1,
            ignoreSelection: true,
          },
        ),
      );
      return out;
    }
  }
  let hiddenUntil = -1;
  for (const r of foldRegions(text)) {
    const folded = s.folded.has(start + r.from);
    if (r.lineStart < hiddenUntil) continue;
    out.push(
      Decoration.widget(
        start + r.lineStart,
        widget('code-fold', '', foldFromLineStart, {
          role: 'button',
          'aria-expanded': String(!folded),
          'data-folded': String(folded),
        }),
        {
          key: `fold-${folded}`,
          side: -1,
          ignoreSelection: true,
        },
      ),
    );
    if (!folded) continue;
    hiddenUntil = r.to;
    out.push(Decoration.inline(start + r.from, start + r.to, { class: 'code-hidden' }, { codeHidden: true }));
    out.push(
      Decoration.widget(
        start + r.from,
        widget('code-fold-ellipsis', `⋯ ${r.size}`, (v, at) => request(v, { fold: at }), { role: 'button' }),
        {
          key: `ellipsis-${r.size}`,
          side: -1,
          ignoreSelection: true,
        },
      ),
    );
  }
  return out;
}

function decorationsBetween(
  doc: PMNode,
  from: number,
  to: number,
  s: Pick<CodeFoldState, 'folded' | 'collapsed'>,
): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'codeBlock') {
      if (foldable(node)) out.push(...blockDecorations(node, pos, s));
      return false;
    }
    return !node.isTextblock;
  });
  return out;
}

function mapped(set: Set<number>, tr: Transaction, assoc: -1 | 1): Set<number> {
  if (!tr.docChanged || set.size === 0) return set;
  const out = new Set<number>();
  for (const pos of set) {
    const r = tr.mapping.mapResult(pos, assoc);
    if (!r.deleted) out.add(r.pos);
  }
  return out;
}

export const CodeFold = Extension.create({
  name: 'codeFold',

  addProseMirrorPlugins() {
    return [
      new Plugin<CodeFoldState>({
        key: codeFoldKey,
        state: {
          init: (_config, state) => {
            const s = { folded: new Set<number>(), collapsed: new Set<number>() };
            return {
              ...s,
              decorations: DecorationSet.create(state.doc, decorationsBetween(state.doc, 0, state.doc.content.size, s)),
            };
          },
          apply(tr, value) {
            const req = tr.getMeta(CODE_FOLD_REQUEST) as FoldRequest | undefined;
            if (!req && !tr.docChanged) return value;
            const folded = mapped(value.folded, tr, -1);
            const collapsed = mapped(value.collapsed, tr, 1);
            if (req) {
              const [set, pos] = 'fold' in req ? [folded, req.fold] : [collapsed, req.collapse];
              const next = new Set(set);
              if (!next.delete(pos)) next.add(pos);
              const s = 'fold' in req ? { folded: next, collapsed } : { folded, collapsed: next };
              return {
                ...s,
                decorations: DecorationSet.create(tr.doc, decorationsBetween(tr.doc, 0, tr.doc.content.size, s)),
              };
            }
            const s = { folded, collapsed };
            return {
              ...s,
              decorations: refreshDecorations(value.decorations, tr, (doc, from, to) =>
                decorationsBetween(doc, from, to, s),
              ),
            };
          },
        },
        props: {
          decorations: (state) => codeFoldKey.getState(state)?.decorations,
        },
        // The caret never rests inside hidden code: it goes before it.
        appendTransaction(_trs, _old, state) {
          const s = codeFoldKey.getState(state);
          if (!s || (s.folded.size === 0 && s.collapsed.size === 0)) return null;
          const from = state.selection.from;
          const hidden = s.decorations.find(
            from - 1,
            from,
            (spec) => (spec as { codeHidden?: boolean }).codeHidden === true,
          );
          const range = hidden.find((d) => from > d.from && from <= d.to);
          if (!range) return null;
          return state.tr.setSelection(TextSelection.create(state.doc, range.from)).setMeta('addToHistory', false);
        },
      }),
    ];
  },
});
