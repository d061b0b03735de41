// A note's head read into the blocks of its miniature page. Only text
// comes out: the page draws it as text, never as markup.

export type TaskState = 'todo' | 'doing' | 'done' | 'canceled';

export type PreviewBlock =
  | { kind: 'heading'; level: number; text: string }
  | { kind: 'text'; text: string }
  | {
      kind: 'item';
      marker: { kind: 'bullet' } | { kind: 'number'; label: string } | { kind: 'task'; state: TaskState };
      depth: number;
      text: string;
    }
  | { kind: 'quote'; text: string }
  | { kind: 'code'; language: string; lines: string[] }
  | { kind: 'table'; rows: string[][] }
  | { kind: 'image'; source: string }
  | { kind: 'rule' };

export const MAX_BLOCKS = 26;
const MAX_CODE_LINES = 24;
const MAX_TABLE_ROWS = 7;

const ENTITIES: Record<string, string> = {
  '&amp;': '&',
  '&lt;': '<',
  '&gt;': '>',
  '&quot;': '"',
  '&nbsp;': ' ',
  '&#39;': "'",
};

export function cleanText(text: string): string {
  return text
    .replace(/^\[\^[^\]]+\]:\s*/, '')
    .replace(/\[\^[^\]]+\]/g, '')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/!\[\[[^\]]*\]\]/g, '')
    .replace(/\[\[([^\]|]*)\|([^\]]*)\]\]/g, '$2')
    .replace(/\[\[([^\]]*)\]\]/g, (_, target: string) => target.replace(/#.*$/, '') || target)
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/<[^>]*>/g, '')
    .replace(/\*\*|__|~~|`/g, '')
    .replace(/&(amp|lt|gt|quot|nbsp|#39);/g, (e) => ENTITIES[e])
    .trim();
}

const TASK: Record<string, TaskState> = { ' ': 'todo', x: 'done', X: 'done', '/': 'doing', '-': 'canceled' };
const LIST = /^([ \t]*)([-*+]|(\d+)[.)])\s+(?:\[([ xX/-])\]\s+)?(.*)$/;
const IMAGE_LINE = /^!\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)$/;
const IMG_TAG = /^<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i;

export function readBlocks(head: string, title: string): PreviewBlock[] {
  const blocks: PreviewBlock[] = [];
  const lines = head.split(/\r?\n/);
  let para: string[] = [];
  const push = (b: PreviewBlock) => {
    if (blocks.length < MAX_BLOCKS) blocks.push(b);
  };
  const flush = () => {
    if (para.length) {
      const text = cleanText(para.join(' '));
      if (text) push({ kind: 'text', text });
    }
    para = [];
  };
  for (let i = 0; i < lines.length && blocks.length < MAX_BLOCKS; i++) {
    const line = lines[i];
    const trimmed = line.trim();
    if (!trimmed) {
      flush();
      continue;
    }
    const fence = /^(```|~~~)/.exec(trimmed);
    if (fence) {
      flush();
      const language = trimmed.slice(3).trim().split(/\s+/)[0] ?? '';
      const code: string[] = [];
      for (i++; i < lines.length && !lines[i].trim().startsWith(fence[1]); i++)
        if (code.length < MAX_CODE_LINES) code.push(lines[i]);
      push({ kind: 'code', language, lines: code });
      continue;
    }
    const heading = /^(#{1,6})\s+(.*)$/.exec(trimmed);
    if (heading) {
      flush();
      const text = cleanText(heading[2].replace(/\s+#+\s*$/, ''));
      if (heading[1].length === 1 && blocks.length === 0 && text === title) continue;
      if (text) push({ kind: 'heading', level: heading[1].length, text });
      continue;
    }
    if (/^([-*_])(\s*\1){2,}$/.test(trimmed)) {
      flush();
      push({ kind: 'rule' });
      continue;
    }
    if (trimmed.startsWith('|')) {
      flush();
      const rows: string[][] = [];
      for (; i < lines.length && lines[i].trim().startsWith('|'); i++) {
        const cells = lines[i].trim().replace(/^\|/, '').replace(/\|$/, '').split('|');
        if (cells.every((c) => /^\s*:?-+:?\s*$/.test(c))) continue;
        if (rows.length < MAX_TABLE_ROWS) rows.push(cells.map(cleanText));
      }
      i--;
      push({ kind: 'table', rows });
      continue;
    }
    const item = LIST.exec(line);
    if (item) {
      flush();
      const indent = item[1].replace(/\t/g, '  ').length;
      const marker =
        item[4] !== undefined
          ? ({ kind: 'task', state: TASK[item[4]] } as const)
          : item[3] !== undefined
            ? ({ kind: 'number', label: item[3] } as const)
            : ({ kind: 'bullet' } as const);
      const text = cleanText(item[5]);
      if (text || marker.kind === 'task')
        push({ kind: 'item', marker, depth: Math.min(3, Math.floor(indent / 2)), text });
      continue;
    }
    if (trimmed.startsWith('>')) {
      flush();
      const strip = (l: string) =>
        l
          .trim()
          .replace(/^(>\s?)+/, '')
          .replace(/^\[![^\]]*\]\s*/, '');
      const parts = [strip(line)];
      while (i + 1 < lines.length && lines[i + 1].trim().startsWith('>')) parts.push(strip(lines[++i]));
      const text = cleanText(parts.join(' '));
      if (text) push({ kind: 'quote', text });
      continue;
    }
    const image = IMAGE_LINE.exec(trimmed);
    const tag = IMG_TAG.exec(trimmed);
    if (image || tag) {
      flush();
      push({ kind: 'image', source: image ? image[1] : (tag![1] ?? tag![2] ?? tag![3]) });
      continue;
    }
    const last = blocks[blocks.length - 1];
    if (para.length === 0 && last && (last.kind === 'item' || last.kind === 'quote') && lines[i - 1]?.trim()) {
      const more = cleanText(trimmed);
      if (more) last.text = last.text ? `${last.text} ${more}` : more;
      continue;
    }
    para.push(trimmed);
  }
  flush();
  return blocks.slice(0, MAX_BLOCKS);
}

const HEADING_PX = [26, 22, 19, 16, 16, 16];

/**
 * The first blocks that fill a page of the given size (in page pixels),
 * the rest being cut off by the card anyway. Sizes are taken low (a
 * character as 8 px of the 16 px text, images as nothing) so that a page
 * is never left short.
 */
export function blocksFilling(blocks: PreviewBlock[], pageWidth: number, pageHeight: number): PreviewBlock[] {
  const lines = (text: string, indent = 0) =>
    Math.max(1, Math.ceil((text.length * 8) / Math.max(8, pageWidth - indent)));
  const height = (b: PreviewBlock): number => {
    switch (b.kind) {
      case 'heading':
        return lines(b.text) * HEADING_PX[b.level - 1] * 1.3;
      case 'text':
      case 'quote':
        return lines(b.text) * 26;
      case 'item':
        return lines(b.text, 24 * (b.depth + 1)) * 26;
      case 'code':
        return (b.language ? 24 : 0) + b.lines.length * 20;
      case 'table':
        return b.rows.length * 22;
      default:
        return 0;
    }
  };
  let y = 0;
  for (let i = 0; i < blocks.length; i++) {
    if (y > pageHeight) return blocks.slice(0, i);
    y += (i > 0 ? 11 : 0) + height(blocks[i]);
  }
  return blocks;
}
