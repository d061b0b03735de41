// Small readings of a note's text that the pane needs around a save.

// Link targets: what follows "](" up to ")" or white space, and what
// follows "[[" up to "]" or "|"; sorted and without repeats.
export function linkTargets(text: string): string[] {
  const found = new Set<string>();
  for (const m of text.matchAll(/\]\(([^)\s]*)|\[\[([^\]|]*)/g)) found.add(m[1] ?? m[2]);
  return [...found].sort();
}

// The targets of the texts seen last: each save compares its text with
// the one saved before, which was the text of the save before that.
const seen = new Map<string, string[]>();

function targetsOf(text: string): string[] {
  let t = seen.get(text);
  if (!t) {
    t = linkTargets(text);
    if (seen.size >= 2) seen.delete(seen.keys().next().value!);
    seen.set(text, t);
  }
  return t;
}

export function linksChanged(before: string, after: string): boolean {
  const a = targetsOf(before);
  const b = targetsOf(after);
  return a.length !== b.length || a.some((x, i) => x !== b[i]);
}

const WORDS_ZH = /\p{Script=Han}|[A-Za-z0-9]+(?:['’-][A-Za-z0-9]+)*/gu;

// In Chinese each Han character is a word and so is each run of Latin
// letters and digits; elsewhere words are what white space separates.
export function countWords(body: string, language: string): number {
  const text = body.trim();
  if (text === '') return 0;
  if (language === 'zh-CN') {
    let n = 0;
    for (const m of text.matchAll(WORDS_ZH)) if (m[0]) n++;
    return n;
  }
  let n = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    const space =
      c === 32 ||
      c === 10 ||
      c === 9 ||
      c === 13 ||
      c === 12 ||
      c === 11 ||
      c === 0xa0 ||
      c === 0x3000 ||
      (c >= 0x2000 && c <= 0x200a) ||
      c === 0x2028 ||
      c === 0x2029;
    if (space) inWord = false;
    else if (!inWord) {
      inWord = true;
      n++;
    }
  }
  return n;
}
