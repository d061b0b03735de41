// The front matter's simple "key: value" lines and "key:" lists, read for
// display only; the block itself is never regenerated.

export interface Property {
  key: string;
  value: string | string[];
}

const ENTRY = /^([A-Za-z0-9_][A-Za-z0-9_ -]*?):[ \t]*(.*)$/;
const ITEM = /^[ \t]*-[ \t]+(.*)$/;
const FENCE = /^---[ \t]*$/;

// Trimmed, then one quote at each end and wiki brackets taken off.
export function cleanValue(raw: string): string {
  let v = raw.trim();
  if (/^["']/.test(v)) v = v.slice(1);
  if (/["']$/.test(v)) v = v.slice(0, -1);
  if (v.startsWith('[[')) v = v.slice(2);
  if (v.endsWith(']]')) v = v.slice(0, -2);
  return v;
}

export function parseProperties(frontmatter: string): Property[] {
  if (!frontmatter) return [];
  const lines = frontmatter.split(/\r?\n/);
  // The lines between the two fences.
  const inner = lines.slice(1);
  const close = inner.findIndex((l) => FENCE.test(l));
  const body = close >= 0 ? inner.slice(0, close) : inner;
  const out: Property[] = [];
  for (let i = 0; i < body.length; i++) {
    const m = ENTRY.exec(body[i]);
    if (!m) continue;
    const key = m[1];
    if (m[2].trim() !== '') {
      out.push({ key, value: cleanValue(m[2]) });
      continue;
    }
    const items: string[] = [];
    while (i + 1 < body.length) {
      const item = ITEM.exec(body[i + 1]);
      if (!item) break;
      items.push(cleanValue(item[1]));
      i++;
    }
    if (items.length > 0) out.push({ key, value: items });
  }
  return out;
}
