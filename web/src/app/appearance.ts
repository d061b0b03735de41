import { readStored, writeStored } from './storage';

export type Theme = 'system' | 'light' | 'dark';

export function storedTheme(): Theme {
  const v = readStored('vaskel:theme');
  return v === 'light' || v === 'dark' ? v : 'system';
}

function systemIsDark(): boolean {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

export function applyTheme(theme: string): void {
  const t: Theme = theme === 'light' || theme === 'dark' ? theme : 'system';
  const dark = t === 'dark' || (t === 'system' && systemIsDark());
  document.documentElement.classList.toggle('dark', dark);
  document.documentElement.dataset.theme = dark ? 'dark' : 'light';
  writeStored('vaskel:theme', t);
}

export function applyStoredLanguage(): void {
  document.documentElement.lang = readStored('vaskel:language') === 'zh-CN' ? 'zh-CN' : 'en';
}

// Text inputs never autocorrect or spell-check notes' words.
export function installInputHygiene(): void {
  document.addEventListener(
    'focusin',
    (ev) => {
      const el = ev.target;
      if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
        el.setAttribute('autocorrect', 'off');
        el.setAttribute('autocomplete', 'off');
        el.setAttribute('autocapitalize', 'off');
        el.spellcheck = false;
      }
    },
    true,
  );
}
