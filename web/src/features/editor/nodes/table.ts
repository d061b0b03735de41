// GFM tables. A changed table is written one row per line without padding
// the cells, so that editing one cell rewrites that row only.
import type { JSONContent } from '@tiptap/core';
import { Table as BaseTable, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { toBlankLine } from '../markdown/context';

type Render = (nodes: JSONContent[]) => string;

function cellMarkdown(cell: JSONContent, render: Render): string {
  const parts = (cell.content ?? []).map((p) => render([p]));
  return parts
    .join('<br>')
    .replace(/ *\n/g, '<br>')
    .replace(/(^|[^\\])\|/g, '$1\\|')
    .trim();
}

const DELIMITER: Record<string, string> = { left: ':---', center: ':---:', right: '---:' };

export function tableMarkdown(node: JSONContent, render: Render): string {
  const rows = (node.content ?? []).map((row) => (row.content ?? []).map((cell) => cellMarkdown(cell, render)));
  if (!rows.length) return '';
  const width = Math.max(...rows.map((r) => r.length));
  const line = (cells: string[]) => `| ${Array.from({ length: width }, (_, i) => cells[i] ?? '').join(' | ')} |`;
  const head = node.content![0].content ?? [];
  const aligns = Array.from({ length: width }, (_, i) => DELIMITER[String(head[i]?.attrs?.align ?? '')] ?? '---');
  return [line(rows[0]), `| ${aligns.join(' | ')} |`, ...rows.slice(1).map(line)].join('\n');
}

const base = BaseTable.config.markdownTokenizer!;

export const Table = BaseTable.extend({
  markdownTokenizer: {
    ...base,
    // The library's start search splits the whole rest of the note into lines.
    start: (src: string) => (base.start as (src: string) => number)(toBlankLine(src)),
  },

  renderMarkdown(node, h) {
    return tableMarkdown(node, (nodes) => h.renderChildren(nodes));
  },
}).configure({ resizable: false });

export { TableCell, TableHeader, TableRow };
