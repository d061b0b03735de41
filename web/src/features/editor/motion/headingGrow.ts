// A paragraph that turns into a heading, or a heading that changes level,
// grows or shrinks to its new size in a short animation instead of jumping.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { prefersReducedMotion } from '../../../components/motion';

const MAX_CHANGED = 4000;
const MAX_BLOCKS = 3;
const STYLE = ['fontSize', 'lineHeight', 'marginTop', 'marginBottom', 'fontWeight', 'letterSpacing'] as const;
type Style = Record<(typeof STYLE)[number], string>;

interface Grown {
  /** Where the block is in the new document. */
  pos: number;
  /** Where it was in the old one. */
  oldPos: number;
}

interface Recorded {
  pos: number;
  style: Style;
}

const typeKey = (node: PMNode) => (node.type.name === 'heading' ? `h${node.attrs.level as number}` : node.type.name);
const bare = (text: string) => text.replace(/^#{1,6}\s?/, '');

/**
 * The text blocks a document change turned from paragraph to heading, from
 * heading to paragraph, or to another heading level, with their text kept;
 * none when the change is large or turns more than three blocks.
 */
export function grownBlocks(tr: Transaction): Grown[] {
  if (!tr.docChanged) return [];
  const ranges: { from: number; to: number }[] = [];
  let total = 0;
  tr.mapping.maps.forEach((map, i) => {
    const rest = tr.mapping.slice(i + 1);
    map.forEach((_a, _b, from, to) => {
      const r = { from: rest.map(from, -1), to: rest.map(to, 1) };
      total += r.to - r.from;
      ranges.push(r);
    });
  });
  if (total > MAX_CHANGED) return [];
  const back = tr.mapping.invert();
  const out: Grown[] = [];
  const seen = new Set<number>();
  for (const { from, to } of ranges) {
    tr.doc.nodesBetween(from, Math.min(to, tr.doc.content.size), (node, pos) => {
      if (!node.isTextblock) return true;
      if (seen.has(pos)) return false;
      seen.add(pos);
      const oldPos = back.map(pos, -1);
      const old = tr.before.nodeAt(oldPos);
      if (
        old?.isTextblock &&
        typeKey(old) !== typeKey(node) &&
        (old.type.name === 'heading' || node.type.name === 'heading') &&
        bare(old.textContent) === bare(node.textContent)
      ) {
        out.push({ pos, oldPos });
      }
      return false;
    });
  }
  return out.length > MAX_BLOCKS ? [] : out;
}

function styleOf(el: Element): Style {
  const s = getComputedStyle(el);
  return Object.fromEntries(STYLE.map((k) => [k, s[k]])) as Style;
}

const headingGrowKey = new PluginKey<Recorded[]>('headingGrow');

export const HeadingGrow = Extension.create({
  name: 'headingGrow',

  addProseMirrorPlugins() {
    let shown: EditorView | null = null;
    let played: Recorded[] = [];
    return [
      new Plugin<Recorded[]>({
        key: headingGrowKey,
        state: {
          init: () => [],
          apply(tr, value, old) {
            if (tr.getMeta('appendedTransaction')) {
              return value.length && tr.docChanged ? value.map((r) => ({ ...r, pos: tr.mapping.map(r.pos) })) : value;
            }
            // Only a change of what the view shows can be read off its page.
            if (!tr.docChanged || !shown || shown.state.doc !== old.doc || prefersReducedMotion())
              return value.length ? [] : value;
            const view = shown;
            const records: Recorded[] = [];
            for (const g of grownBlocks(tr)) {
              const el = view.nodeDOM(g.oldPos);
              if (el instanceof HTMLElement) records.push({ pos: g.pos, style: styleOf(el) });
            }
            return records.length || value.length ? records : value;
          },
        },
        view(view) {
          shown = view;
          return {
            update(v) {
              const records = headingGrowKey.getState(v.state) ?? [];
              if (records === played) return;
              played = records;
              for (const r of records) {
                const el = v.nodeDOM(r.pos);
                if (!(el instanceof HTMLElement)) continue;
                const now = styleOf(el);
                if (now.fontSize === r.style.fontSize && now.marginTop === r.style.marginTop) continue;
                el.animate([{ ...r.style }, { ...now }], {
                  duration: 200,
                  easing: 'cubic-bezier(0.215, 0.61, 0.355, 1)',
                });
              }
            },
            destroy() {
              shown = null;
            },
          };
        },
      }),
    ];
  },
});
