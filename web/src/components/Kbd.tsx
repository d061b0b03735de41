import { isMac } from '../texts/keys';

const WORDS: Record<string, string> = { '⌘': 'Ctrl', '⌃': 'Ctrl', '⌥': 'Alt', '⇧': 'Shift' };
const SYMBOLS = new Set(['⌘', '⌥', '⇧', '⌃', '↑', '↓', '↵']);

// Splits a shortcut as written ("⌘⇧K", "J K", "1–4") into its key caps.
export function keyCaps(keys: string, mac: boolean = isMac()): string[] {
  if (keys.includes(' ')) return keys.split(' ').flatMap((k) => keyCaps(k, mac));
  const caps: string[] = [];
  let rest = '';
  for (const ch of Array.from(keys)) {
    if (SYMBOLS.has(ch)) {
      if (rest) caps.push(rest);
      rest = '';
      caps.push(!mac && WORDS[ch] ? WORDS[ch] : ch);
    } else rest += ch;
  }
  if (rest) caps.push(rest);
  return caps;
}

// A shortcut inside running text (a tooltip, a hint): "Ctrl+Shift+D"
// outside macOS, "⌘⇧D" on it.
export function shortcutText(keys: string, mac: boolean = isMac()): string {
  return keyCaps(keys, mac).join(mac ? '' : '+');
}

// A shortcut drawn as key caps.
export function Kbd({ keys, className = '' }: { keys: string; className?: string }) {
  return (
    <span className={`inline-flex items-center gap-[3px] ${className}`} aria-label={keyCaps(keys).join('+')}>
      {keyCaps(keys).map((cap, i) => (
        <kbd
          key={i}
          className="inline-flex h-[17px] min-w-[17px] items-center justify-center rounded-[4px] border border-line bg-bg/60 px-[4px] font-sans text-[10.5px] leading-none font-medium text-muted shadow-[0_1px_0_var(--line)]"
        >
          {cap}
        </kbd>
      ))}
    </span>
  );
}
