// Shortcuts are written with ⌘ ⌥ ⇧ ⌃ everywhere. Outside macOS each glyph
// followed by another character becomes its word and a plus sign, and a
// glyph at the end becomes its word alone: ⌘⇧K reads Ctrl+Shift+K.

const WORDS: Record<string, string> = { '⌘': 'Ctrl', '⌃': 'Ctrl', '⌥': 'Alt', '⇧': 'Shift' };

let macCache: boolean | null = null;

export function isMac(): boolean {
  if (macCache === null) {
    let name = '';
    try {
      const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
      name = nav.userAgentData?.platform || nav.platform || '';
    } catch {
      name = '';
    }
    macCache = /mac/i.test(name);
  }
  return macCache;
}

export function platformKeys(text: string, mac: boolean): string {
  if (mac) return text;
  const chars = Array.from(text);
  let out = '';
  for (let i = 0; i < chars.length; i++) {
    const word = WORDS[chars[i]];
    if (word === undefined) out += chars[i];
    else out += i + 1 < chars.length ? `${word}+` : word;
  }
  return out;
}

export function withPlatformKeys(text: string, mac: boolean = isMac()): string {
  return /[⌘⌃⌥⇧]/.test(text) ? platformKeys(text, mac) : text;
}
